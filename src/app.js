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

  const AUTO_RETRY_SECONDS = 15;
  // At most one runs at any time: startCountdown() always stops the last one.
  let countdownTimer = null;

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
  // `automatic` tells the countdown's attempts from the button's. Neither kind
  // writes an outcome message after a failure: the restarted countdown would
  // overwrite it in the same step, before it is ever drawn, so the running
  // countdown is the failure's only record. Likewise a success writes nothing,
  // because its status line is about to be hidden with the offline panel.
  async function attemptReconnect({ automatic = false } = {}) {
    stopCountdown();
    retryBtn.disabled = true;
    statusEl.textContent = 'Checking connection\u2026';

    if (await probe()) {
      // The window is already on its way to the live site; nothing more to do
      // on this load of the page, so the button stays disabled.
      showConnecting();
      return;
    }

    retryBtn.disabled = false;
    startCountdown();
  }

  retryBtn.addEventListener('click', () => {
    attemptReconnect();
  });

  // The initial check runs while the connecting panel is shown; it neither
  // disables the button nor writes to the status line.
  probe().then((connected) => {
    if (!connected) {
      showOffline();
    }
  });
})();
