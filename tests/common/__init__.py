"""What the real-window tests (tests/window) and the end-to-end tests
(tests/e2e) share: deadlines, the X display as pixels and windows, the
processes under a program, and a program's environment."""
