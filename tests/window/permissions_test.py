"""Permission prompts in a real window, with real clicks: a site that asks
for notifications, the microphone or the location gets a prompt naming it;
"Allow" and "Block" are what the page then sees, and they hold after a
restart without asking again; another origin is still asked. A granted
microphone really captures: the test's own PulseAudio server offers a sine
source, and the page measures the signal.

The engine refuses requestPermission() without a user gesture, so every
request starts from a click on the page. Each page reports what it saw to
the loopback server, whose answer says where to go next.
"""

import subprocess
import sys
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import harness  # noqa: E402
from harness import OPTIONS, rgb  # noqa: E402

PAGE_COLOUR = rgb("#2a4a7a")
ACCENT = rgb("#3584e4")  # the theme's suggested action: "Allow"

PAGE = """<!DOCTYPE html><html><head><meta charset="utf-8"><title>ask</title></head>
<body style="margin:0;height:100vh;background:#2a4a7a">
<button id="ask" style="position:fixed;inset:0;width:100%;height:100%;opacity:0">ask</button>
<script>
const kind = new URLSearchParams(location.search).get('kind');
const report = (fields) => fetch('/report?' + new URLSearchParams(Object.assign({ kind }, fields)))
  .then((r) => r.text());

// The loudest sample of the stream's first second, for the record (the
// engine's audio graph may not be fed from a capture).
async function level(stream, context) {
  await context.resume();
  const analyser = context.createAnalyser();
  context.createMediaStreamSource(stream).connect(analyser);
  await new Promise((r) => setTimeout(r, 1000));
  const samples = new Float32Array(analyser.fftSize);
  analyser.getFloatTimeDomainData(samples);
  return Math.max(...samples.map(Math.abs)).toFixed(3) + ' ' + context.state;
}

async function ask() {
  if (kind === 'notifications') return await Notification.requestPermission();
  if (kind === 'microphone') {
    // Made while the click's gesture lasts, or it may never start.
    const context = new AudioContext();
    try {
      const stream = await navigator.mediaDevices.getUserMedia({ audio: true });
      window.heldStream = stream;  // recording until the page goes
      const track = stream.getAudioTracks()[0];
      const heard = await Promise.race([level(stream, context), new Promise((r) => setTimeout(() => r('none'), 4000))]);
      return 'granted ' + track.readyState + ' level ' + heard;
    } catch (error) {
      return 'denied ' + error.name;
    }
  }
  if (kind === 'location') {
    return await new Promise((resolve) => navigator.geolocation.getCurrentPosition(
      () => resolve('granted position'),
      (error) => resolve(error.code === error.PERMISSION_DENIED ? 'denied' : 'granted without a position'),
      { timeout: 5000 }));
  }
  return 'unknown kind';
}

if (kind === 'ask-then-leave') {
  // Asks, then goes elsewhere before anyone answers.
  document.getElementById('ask').onclick = () => {
    navigator.mediaDevices.getUserMedia({ audio: true }).catch(() => {});
    report({ phase: 'asked' }).then((next) => setTimeout(() => { location.href = next; }, 1500));
  };
} else document.getElementById('ask').onclick = async () => {
  const next = await report({ phase: 'answer', result: await ask() });
  if (next) location.href = next;
};
report({ phase: 'loaded', notifications: Notification.permission });
</script></body></html>"""


class Pulse:
    """A PulseAudio server of the test's own with one sine source, on a
    socket file; PULSE_SERVER points the program at it."""

    def __init__(self, folder):
        self.socket = Path(folder) / "native"
        self.process = subprocess.Popen(
            ["pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no", "--log-target=stderr",
             f"--load=module-native-protocol-unix socket={self.socket} auth-anonymous=1",
             "--load=module-sine-source rate=48000 frequency=440",
             "--load=module-null-sink"],  # somewhere for the page's audio graph to play to
            env={"HOME": str(folder), "XDG_RUNTIME_DIR": str(folder), "PATH": "/usr/bin:/bin"},
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        harness.wait_for("PulseAudio's socket", self.socket.exists)
        self.server = f"unix:{self.socket}"

    def list(self, what):
        """The lines of `pactl list short WHAT`."""
        return subprocess.run(["pactl", "list", "short", what], capture_output=True, text=True, check=True,
                              env={"PULSE_SERVER": self.server}, timeout=harness.WAIT).stdout.strip().splitlines()

    def stop(self):
        self.process.kill()
        self.process.wait(timeout=harness.WAIT)


class Permissions(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.next_pages = []

        def answer(report, record):
            # Where the page goes next, once it has its answer.
            report["origin"] = record["headers"].get("host")
            moves_on = report["phase"] in ("answer", "asked")
            return cls.next_pages.pop(0) if moves_on and cls.next_pages else ""

        cls.server = harness.ReportingPage({"/ask": PAGE}, answer=answer)
        cls.addClassCleanup(cls.server.stop)
        cls.here = cls.server.origin  # http://127.0.0.1:PORT
        cls.elsewhere = cls.here.replace("127.0.0.1", "localhost")  # another origin, the same server
        cls.root = harness.temporary_folder("permissions-", cls.addClassCleanup)
        (cls.root / "pulse").mkdir()
        cls.pulse = Pulse(cls.root / "pulse")
        cls.addClassCleanup(cls.pulse.stop)

    # ---- helpers -----------------------------------------------------------

    def start(self, first, then, run, home="home"):
        """Starts the application on `first`; each answer sends the page on
        to the next of `then`."""
        self.server.clear()
        self.next_pages[:] = list(then)
        app = harness.start_app(self.addCleanup, run, home=self.root / home, remote=first,
                                PULSE_SERVER=self.pulse.server)
        self.window = harness.find_window(app.pid)
        return app

    def report(self, phase, count):
        """The `count`-th report of `phase` (from 1)."""
        return self.server.wait_report(phase, count=count, timeout=20)

    def prompt_allow_button(self, shot):
        """(x, y, width, height) of "Allow" in the bar over the page, or None."""
        left, top, width, height = harness.geometry(self.window)
        points = shot.points((left, top, width, 80), ACCENT, 8)
        if not points:
            return None
        xs = [p[0] for p in points]
        ys = [p[1] for p in points]
        box = (min(xs), min(ys), max(xs) - min(xs) + 1, max(ys) - min(ys) + 1)
        return box if box[3] >= 20 else None

    def click(self, px, py):
        harness.x("xdotool", "mousemove", str(px), str(py))
        harness.x("xdotool", "click", "1")
        harness.move_pointer_away()

    def click_page(self):
        left, top, width, height = harness.geometry(self.window)
        self.click(left + width // 2, top + height * 2 // 3)

    def answer_prompt(self, name, reply):
        shot = harness.wait_for_screen(OPTIONS.screenshots, name, "the prompt over the page",
                                       lambda shot: self.prompt_allow_button(shot))
        allow = self.prompt_allow_button(shot)
        centre_y = allow[1] + allow[3] // 2
        # "Block" sits just left of "Allow".
        self.click(allow[0] + allow[2] // 2 if reply == "allow" else allow[0] - 20, centre_y)
        return shot

    def assert_no_prompt(self, name):
        shot = harness.screenshot(OPTIONS.screenshots, name)
        self.assertIsNone(self.prompt_allow_button(shot), f"a prompt over the page; see {shot.path}")

    # ---- the cases -----------------------------------------------------------

    def test_a_question_goes_with_the_page_that_asked_it(self):
        self.start(f"{self.here}/ask?kind=ask-then-leave", [f"{self.elsewhere}/ask?kind=notifications"],
                   "leaving", home="leaving")
        self.report("loaded", 1)
        self.click_page()
        harness.wait_for_screen(OPTIONS.screenshots, "prompt-before-leaving", "the prompt over the page",
                                lambda shot: self.prompt_allow_button(shot))
        self.assertEqual(self.report("loaded", 2)["origin"], self.elsewhere.split("//")[1])
        # The new page can report before the window has drawn its next frame:
        # the question must be gone by then, so allow that one frame.
        harness.wait_for_screen(OPTIONS.screenshots, "no-prompt-after-leaving", "the prompt gone with its page",
                                lambda shot: self.prompt_allow_button(shot) is None, timeout=1)
        store = self.root / "leaving" / "xdg_data_home" / "org.shelltest.window" / "shell-state.ini"
        self.assertNotIn("microphone", store.read_text() if store.exists() else "", "nothing was answered")

    def test_answers_hold_for_their_site_and_after_a_restart(self):
        # First run: every question is asked, and answered by a click.
        first = self.start(f"{self.here}/ask?kind=notifications",
                           [f"{self.here}/ask?kind=microphone", f"{self.here}/ask?kind=location",
                            f"{self.elsewhere}/ask?kind=microphone"], "first-run")
        self.assertEqual(self.report("loaded", 1)["notifications"], "default")
        self.assert_no_prompt("nothing-asked-before-a-click")
        first_run = [("notifications", "allow", "granted"),
                     ("microphone", "block", "denied NotAllowedError"),
                     ("location", "allow", None)]
        for count, (kind, reply, result) in enumerate(first_run, start=1):
            with self.subTest(kind=kind, reply=reply):
                self.report("loaded", count)
                self.click_page()
                self.answer_prompt(f"prompt-{kind}", reply)
                answer = self.report("answer", count)
                self.assertEqual(answer["kind"], kind)
                if result:
                    self.assertEqual(answer["result"], result)
                else:
                    self.assertTrue(answer["result"].startswith("granted"), answer)

        with self.subTest("another origin is asked, and its microphone captures"):
            self.report("loaded", 4)
            self.click_page()
            self.answer_prompt("prompt-microphone-elsewhere", "allow")
            answer = self.report("answer", 4)
            self.assertTrue(answer["result"].startswith("granted live"), answer)
            # The page still holds the stream: the audio server sees it record.
            recording = [line.split("\t") for line in self.pulse.list("source-outputs")]
            sine = [line.split("\t")[0] for line in self.pulse.list("sources") if "sine" in line]
            self.assertEqual([fields[1] for fields in recording], sine, "one stream, recording the sine source")

        # Second run, same user: nothing asked again for what was answered.
        first.kill()
        self.start(f"{self.here}/ask?kind=notifications",
                   [f"{self.here}/ask?kind=microphone", f"{self.elsewhere}/ask?kind=notifications"], "second-run")
        with self.subTest("a granted site's notifications, known at load"):
            self.assertEqual(self.report("loaded", 1)["notifications"], "granted")
            self.click_page()
            self.assertEqual(self.report("answer", 1)["result"], "granted")
        with self.subTest("a blocked microphone stays blocked, unasked"):
            self.report("loaded", 2)
            self.click_page()
            self.assertEqual(self.report("answer", 2)["result"], "denied NotAllowedError")
            self.assert_no_prompt("no-prompt-when-remembered")
        with self.subTest("another origin is still asked"):
            self.assertEqual(self.report("loaded", 3)["notifications"], "default")
            self.click_page()
            self.answer_prompt("prompt-notifications-elsewhere", "block")
            self.assertEqual(self.report("answer", 3)["result"], "denied")


if __name__ == "__main__":
    harness.run_tests("app")
