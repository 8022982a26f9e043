// The local shell page's script: asks the native side whether the live site
// answers and, while it does not, shows the offline panel with a countdown to
// the next automatic attempt and a "Try again" button.
(function () {
  'use strict';

  // Read once, at start. Each step may be missing, and a getter on the way may
  // throw: either way the page must still reach its offline panel rather than
  // stop here and leave the spinner turning for good.
  const invoke = (function () {
    try {
      const core = window.__SHELL__?.core;
      const fn = core?.invoke;
      if (typeof fn !== 'function') {
        return null;
      }
      return (name) => Reflect.apply(fn, core, [name]);
    } catch (_) {
      return null;
    }
  })();

  const connectingEl = document.getElementById('connecting');
  const offlineEl = document.getElementById('offline');
  const retryBtn = document.getElementById('retry');
  const statusEl = document.getElementById('status');
  // A polite live region that is never drawn: what an attempt is doing, for
  // screen readers, since the status line beside it is not announced.
  const announceEl = document.getElementById('attempt-announcement');

  const AUTO_RETRY_SECONDS = 15;
  // At most one runs at any time: startCountdown() always stops the last one.
  let countdownTimer = null;
  // Whether the user last pressed a pointer rather than a key. Focus given
  // back after an attempt shows its ring to keyboard users only; left to
  // itself the engine would draw it after a click too.
  let pointerPressedLast = false;

  // Resolves true only when the native side has already begun navigating the
  // window to the live site. A missing bridge, a refused or broken call and a
  // falsy answer all count as offline; it never rejects.
  async function probe() {
    if (!invoke) {
      return false;
    }
    try {
      return Boolean(await invoke('retry_connection'));
    } catch (_) {
      return false;
    }
  }

  function showOffline() {
    connectingEl.hidden = true;
    offlineEl.hidden = false;
    // The panel's one control, so that Enter or Space retries at once.
    retryBtn.focus();
    startCountdown();
  }

  function showConnecting() {
    offlineEl.hidden = true;
    connectingEl.hidden = false;
  }

  function stopCountdown() {
    if (countdownTimer !== null) {
      clearInterval(countdownTimer);
      countdownTimer = null;
    }
  }

  function startCountdown() {
    stopCountdown();
    let remaining = AUTO_RETRY_SECONDS;
    const tick = () => {
      statusEl.textContent = `Checking again in ${remaining}s\u2026`;
      if (remaining <= 0) {
        stopCountdown();
        attemptReconnect({ automatic: true });
        return;
      }
      remaining -= 1;
    };
    tick();
    countdownTimer = setInterval(tick, 1000);
  }

  // One attempt at a time: the button is disabled and the countdown stopped
  // for the whole of it, and only a failure brings either back.
  //
  // `automatic` tells the countdown's attempts from the button's. A failure's
  // message goes to the announcement region alone: on the status line the
  // restarted countdown would overwrite it in the same step, before it is
  // ever drawn. A success writes nothing, because the offline panel is about
  // to be hidden and the connecting panel announces itself.
  async function attemptReconnect({ automatic = false } = {}) {
    stopCountdown();
    // Disabling the button drops its focus; only a failure gives it back, and
    // only if it had it, so that an automatic attempt never pulls focus.
    const hadFocus = document.activeElement === retryBtn;
    retryBtn.disabled = true;
    statusEl.textContent = 'Checking connection\u2026';
    announceEl.textContent = 'Checking connection\u2026';

    if (await probe()) {
      // The window is already on its way to the live site; nothing more to do
      // on this load of the page, so the button stays disabled and nothing
      // takes focus.
      showConnecting();
      return;
    }

    retryBtn.disabled = false;
    // Focus before the outcome, so that a screen reader names the button and
    // then reads the outcome. Blurred first in case the engine has not yet
    // dropped it, so that the ring follows the last press, not the old state.
    if (hadFocus) {
      retryBtn.blur();
      retryBtn.focus({ focusVisible: !pointerPressedLast });
    }
    announceEl.textContent = automatic ? 'Still offline.' : "Still can't reach the server.";
    startCountdown();
  }

  retryBtn.addEventListener('click', () => {
    attemptReconnect();
  });
  document.addEventListener('pointerdown', () => { pointerPressedLast = true; }, true);
  document.addEventListener('keydown', () => { pointerPressedLast = false; }, true);

  // The initial check runs while the connecting panel is shown; it neither
  // disables the button nor writes to the status line.
  probe().then((connected) => {
    if (!connected) {
      showOffline();
    }
  });
})();
