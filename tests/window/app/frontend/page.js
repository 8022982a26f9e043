// Records what the engine did with this page under the policy it was served
// with, and what the bridge answered, then reports it all in one call. The
// test judges the facts; this script only gathers them, so that a failure
// shows every fact at once rather than the first one that differed.
(async function () {
  'use strict';
  const invoke = (name, args) => window.__SHELL__.core.invoke(name, args);
  const config = await invoke('config');
  // The width in CSS pixels shows the page's zoom.
  await invoke('report', { phase: 'started', width: window.innerWidth });

  if (config.start === 'remote') {
    await invoke('go', { url: config.remote });
    return;
  }
  if (config.start === 'prepared-remote') {
    await invoke('prepare', { url: config.remote });
    await new Promise((resolve) => setTimeout(resolve, 1500));
    await invoke('go', { url: config.remote });
    return;
  }
  if (config.start === 'stay') return;

  const violations = [];
  document.addEventListener('securitypolicyviolation', (event) => {
    violations.push({ directive: event.effectiveDirective, blocked: event.blockedURI });
  });

  // Every wait is bounded so that a missing event still ends in a report.
  const within = (ms, promise, fallback) =>
    Promise.race([promise, new Promise((resolve) => setTimeout(() => resolve(fallback), ms))]);

  const load = (element, src) =>
    within(5000, new Promise((resolve) => {
      element.onload = () => resolve('loaded');
      element.onerror = () => resolve('refused');
      element.src = src;
      document.body.appendChild(element);
    }), 'no answer');

  const settle = (promise) =>
    promise.then((value) => ({ resolved: value }), (error) => ({ rejected: String(error && error.message) }));

  const facts = {};
  facts.href = location.href;
  facts.hashedInlineRan = window.hashedInlineRan === true;
  facts.noncedColor = getComputedStyle(document.getElementById('nonced')).color;

  // With a nonce in style-src, 'unsafe-inline' no longer admits a sheet.
  const sheet = document.createElement('style');
  sheet.textContent = '#unnonced { color: rgb(4, 5, 6); }';
  document.head.appendChild(sheet);
  facts.unnoncedColor = getComputedStyle(document.getElementById('unnonced')).color;

  const inline = document.createElement('script');
  inline.textContent = 'window.unhashedInlineRan = true;';
  document.body.appendChild(inline);
  facts.unhashedInlineRan = window.unhashedInlineRan === true;

  facts.remoteImage = await load(new Image(), config.origin + '/x.png');
  facts.remoteScript = await load(document.createElement('script'), config.origin + '/x.js');
  facts.dataImage = await load(new Image(),
    'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAQAAAC1HAwCAAAAC0lEQVR42mNkYAAAAAYAAjCB0C8AAAAASUVORK5CYII=');
  facts.ownImage = await load(new Image(), 'pixel.png');

  facts.statuses = {};
  for (const path of config.paths) {
    facts.statuses[path] = await fetch(path).then((r) => r.status, (e) => 'failed: ' + e);
  }

  facts.served = [];
  for (let i = 0; i < 2; i++) {
    const response = await fetch('index.html', { cache: 'no-store' });
    facts.served.push({ policy: response.headers.get('content-security-policy'), body: await response.text() });
  }

  facts.pageUrl = await settle(invoke('page_url'));
  facts.unknown = {};
  for (const name of config.unknownCommands) {
    facts.unknown[name] = await settle(invoke(name));
  }
  // All in flight at once: each must come back with its own answer.
  const burst = await within(5000, Promise.all(
    Array.from({ length: config.burst }, (_, n) => settle(invoke('echo', { n })))), 'no answer');
  facts.burst = burst;

  await invoke('report', { phase: 'checks', facts, violations });
  await invoke('go', { url: config.remote });
})().catch((error) => {
  window.__SHELL__.core.invoke('report', { phase: 'error', message: String((error && error.stack) || error) });
});
