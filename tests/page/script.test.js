// The page script's states and transitions, driven through a bridge of the
// test's own and a clock that moves only when a step says so.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { launchBrowser, openPage, startAssetServer } from './fixture.js';

const counting = (seconds) => `Checking again in ${seconds}s\u2026`;
const CHECKING = 'Checking connection\u2026';

const OFFLINE = { panel: 'offline', button: 'enabled' };
const ATTEMPTING = { panel: 'offline', button: 'disabled', status: CHECKING };
const HANDED_OVER = { panel: 'connecting', button: 'disabled' };

// A case names the bridges it runs with and its steps. A step does one thing
// (`run` milliseconds of page time, a `click` on "Try again" with the real
// mouse, or `settle` the oldest held call with an answer) and then checks the
// listed parts of the page's state; `calls` counts invoke calls so far.
// Every case starts with the clock standing still just before the page's
// script runs, and also checks that the page threw nothing and that every
// call was invoke("retry_connection") and nothing more.
const cases = [
  {
    name: 'reachable at load: connecting panel stays and no timer runs',
    bridges: { 'true': [true], 'truthy answer': [1] },
    steps: [
      { expect: { panel: 'connecting', button: 'enabled', status: '', calls: 1 } },
      { run: 60_000, expect: { panel: 'connecting', status: '', calls: 1 } },
    ],
  },
  {
    name: 'unreachable at load: offline with a countdown from 15, automatic attempt at 15 s',
    bridges: { 'false then held': [false, 'hold'] },
    steps: [
      { expect: { ...OFFLINE, status: counting(15), calls: 1 } },
      { run: 1000, expect: { status: counting(14) } },
      { run: 1000, expect: { status: counting(13) } },
      { run: 11_999, expect: { status: counting(2) } },
      { run: 1, expect: { status: counting(1) } },
      { run: 999, expect: { ...OFFLINE, status: counting(1), calls: 1 } },
      { run: 1, expect: { ...ATTEMPTING, calls: 2 } },
      { settle: true, expect: { ...HANDED_OVER, calls: 2 } },
    ],
  },
  {
    name: 'no usable bridge: offline at once, attempts fail without a call and restart from 15',
    bridges: {
      'no object': 'no object',
      'no namespace': 'no namespace',
      'no function': 'no function',
      'object getter throws': 'object getter throws',
      'namespace getter throws': 'namespace getter throws',
      'arrives after start': 'arrives after start',
    },
    steps: [
      { expect: { ...OFFLINE, status: counting(15), calls: 0 } },
      { run: 15_000, expect: { ...OFFLINE, status: counting(15), calls: 0 } },
      { run: 8000, expect: { status: counting(7) } },
      { click: true, expect: { ...OFFLINE, status: counting(15), calls: 0 } },
      { run: 1000, expect: { status: counting(14) } },
    ],
  },
  {
    name: 'failed call: the same screens as an unreachable site',
    bridges: { 'rejected': ['reject'], 'throws': ['throw'], 'no answer': ['undefined'] },
    steps: [
      { expect: { ...OFFLINE, status: counting(15), calls: 1 } },
      { run: 15_000, expect: { ...OFFLINE, status: counting(15), calls: 2 } },
      { run: 1000, expect: { status: counting(14) } },
    ],
  },
  {
    name: '"Try again" with 7 s left: countdown stops, restarts from 15 after a failure',
    bridges: { 'false, held, false': [false, 'hold', false] },
    steps: [
      { run: 8000, expect: { ...OFFLINE, status: counting(7), calls: 1 } },
      { click: true, expect: { ...ATTEMPTING, calls: 2 } },
      { run: 10_000, expect: { ...ATTEMPTING, calls: 2 } },
      { settle: false, expect: { ...OFFLINE, status: counting(15), calls: 2 } },
      { run: 1000, expect: { status: counting(14) } },
      { run: 14_000, expect: { ...OFFLINE, status: counting(15), calls: 3 } },
    ],
  },
  {
    name: 'attempt running: button cannot start a second one, no automatic one starts',
    bridges: { 'false then held': [false, 'hold'] },
    steps: [
      { click: true, expect: { ...ATTEMPTING, calls: 2 } },
      { click: true, expect: { ...ATTEMPTING, calls: 2 } },
      { run: 60_000, expect: { ...ATTEMPTING, calls: 2 } },
      { settle: false, expect: { ...OFFLINE, status: counting(15), calls: 2 } },
    ],
  },
  {
    name: 'successful attempt from the offline panel: connecting panel back, no countdown after',
    bridges: { 'false then true': [false, true] },
    steps: [
      { run: 3000, click: true, expect: { ...HANDED_OVER, status: CHECKING, calls: 2 } },
      { run: 60_000, expect: { ...HANDED_OVER, status: CHECKING, calls: 2 } },
    ],
  },
  {
    name: 'command never settles: the page waits without limit',
    bridges: { 'held': ['hold'] },
    steps: [
      { expect: { panel: 'connecting', button: 'enabled', status: '', calls: 1 } },
      { run: 120_000, expect: { panel: 'connecting', button: 'enabled', status: '', calls: 1 } },
    ],
  },
];

function readState(page) {
  return page.evaluate(() => {
    const visible = ['connecting', 'offline'].filter((id) => document.getElementById(id).checkVisibility());
    const calls = window.__bridge.calls;
    return {
      panel: visible.join(' and ') || 'none',
      button: document.getElementById('retry').disabled ? 'disabled' : 'enabled',
      status: document.getElementById('status').textContent,
      calls: calls.length,
      callArgs: calls.filter((args) => args.length !== 1 || args[0] !== 'retry_connection'),
    };
  });
}

async function clickTryAgain(page) {
  // The real mouse, so that a disabled button is pressed the way a user would.
  const box = await page.locator('#retry').boundingBox();
  await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
}

describe('page script', () => {
  let server;
  let browser;
  before(async () => {
    server = await startAssetServer();
    browser = await launchBrowser();
  });
  after(async () => {
    await browser?.close();
    await server?.close();
  });

  for (const { name, bridges, steps } of cases) {
    for (const [label, plan] of Object.entries(bridges)) {
      test(`${name} [${label}]`, async () => {
        const bridge = Array.isArray(plan) ? { shape: 'bridge', answers: plan } : { shape: plan, answers: [] };
        const { context, page, pageErrors } = await openPage(browser, server.base, { bridge, clock: true });
        try {
          for (const [index, step] of steps.entries()) {
            if (step.run) await page.clock.runFor(step.run);
            if (step.click) await clickTryAgain(page);
            if ('settle' in step) await page.evaluate((answer) => window.__bridge.settle(answer), step.settle);
            const state = await readState(page);
            const seen = Object.fromEntries(Object.keys(step.expect).map((key) => [key, state[key]]));
            assert.deepEqual(seen, step.expect, `after step ${index + 1}`);
            assert.deepEqual(state.callArgs, [], 'invoke takes the command name only');
          }
          assert.deepEqual(pageErrors, []);
        } finally {
          await context.close();
        }
      });
    }
  }
});
