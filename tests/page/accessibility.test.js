// What assistive technology gets from the page in each state, read from
// Chromium's own accessibility tree, where keyboard focus is after each
// step, and retrying with the keyboard alone.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { launchBrowser, openPage, pixelsOf, startAssetServer } from './fixture.js';

const counting = (seconds) => `Checking again in ${seconds}s\u2026`;
const CHECKING = 'Checking connection\u2026';
const STILL_OFFLINE = 'Still offline.';
const STILL_UNREACHABLE = "Still can't reach the server.";

const HEADING = "You're offline";
const ADVICE = "Lumora needs an internet connection to sign you in, and we couldn't reach the server just now.";
const TIPS = [
  'Check your Wi-Fi or ethernet connection',
  "If you're on a VPN or work network, confirm it's connected",
  'The server may be temporarily down \u2014 try again shortly',
];

// The tree as playwright writes it: no spinner, no logo, and the countdown a
// plain paragraph; the announcement region is the empty status at the end.
const CONNECTING_TREE = '- status:\n  - paragraph: Connecting to Lumora\u2026';
const offlineTree = (status, { disabled = false, announced = '' } = {}) => [
  `- heading "${HEADING}" [level=1]`,
  `- paragraph: ${ADVICE}`,
  '- list:',
  ...TIPS.map((tip) => `  - listitem: ${tip}`),
  `- button "Try again"${disabled ? ' [disabled]' : ''}`,
  `- paragraph: ${status}`,
  announced ? `- status: ${announced}` : '- status',
].join('\n');

// Live regions, in document order, as "role politeness[ atomic]: text".
const CONNECTING_REGION = 'status polite atomic: Connecting to Lumora\u2026';
const NOTICE_REGION = `generic polite: ${[HEADING, ADVICE, ...TIPS].join(' ')}`;
const announcement = (text) => `status polite atomic: ${text}`.trimEnd();

const CONNECTING = { tree: CONNECTING_TREE, regions: [CONNECTING_REGION], focus: 'nothing' };
const offline = (status, announced = '') => ({
  tree: offlineTree(status, { announced }),
  regions: [NOTICE_REGION, announcement(announced)],
  focus: 'Try again',
});
// Where focus is during an attempt is the engine's business: the disabled
// button loses it at the engine's next rendering update.
const ATTEMPTING = {
  tree: offlineTree(CHECKING, { disabled: true, announced: CHECKING }),
  regions: [NOTICE_REGION, announcement(CHECKING)],
};

// A case names its bridge answers and its steps. A step does one thing (`run`
// milliseconds of page time, press `keys` one after another, `click` the
// "Try again" button or the page's background with the real mouse, or
// `settle` the oldest held call) and then checks the listed parts of the
// state: `tree`, `regions`, `focus` (the focused control or "nothing"),
// `ring` (whether the focused control matches :focus-visible), `calls`, and
// `focusins` (focus events so far).
const cases = [
  {
    name: 'reachable at load: the connecting panel is the one live region and nothing takes focus',
    answers: [true],
    steps: [
      { expect: { ...CONNECTING, calls: 1, focusins: 0 } },
      { run: 60_000, expect: { ...CONNECTING, calls: 1, focusins: 0 } },
    ],
  },
  {
    name: 'unreachable at load: the notice is live, the countdown is not, "Try again" has focus',
    answers: [false, 'hold'],
    steps: [
      { expect: { ...offline(counting(15)), calls: 1, focusins: 1 } },
      // The ticks change no live region, so nothing is read out each second.
      { run: 3000, expect: { ...offline(counting(12)), calls: 1 } },
      { run: 12_000, expect: { ...ATTEMPTING, calls: 2 } },
      { settle: false, expect: { ...offline(counting(15), STILL_OFFLINE), calls: 2, focusins: 2 } },
      { run: 1000, expect: { ...offline(counting(14), STILL_OFFLINE) } },
    ],
  },
  {
    name: 'an automatic attempt leaves focus where the user put it',
    answers: [false, false],
    steps: [
      { click: 'background', expect: { focus: 'nothing' } },
      { run: 15_000, expect: { tree: offlineTree(counting(15), { announced: STILL_OFFLINE }), focus: 'nothing',
        calls: 2, focusins: 1 } },
    ],
  },
  {
    name: 'a click: the attempt announced, focus back on "Try again" afterwards, without a ring',
    answers: [false, 'hold'],
    steps: [
      { run: 2000, click: 'retry', expect: { ...ATTEMPTING, calls: 2 } },
      { settle: false, expect: { ...offline(counting(15), STILL_UNREACHABLE), ring: false, calls: 2 } },
    ],
  },
  {
    name: 'success from the offline panel: the connecting panel is live again and nothing takes focus',
    answers: [false, 'hold'],
    steps: [
      { keys: ['Enter'], expect: { ...ATTEMPTING, focusins: 1 } },
      { settle: true, expect: { ...CONNECTING, calls: 2, focusins: 1 } },
      { run: 60_000, expect: { ...CONNECTING, calls: 2, focusins: 1 } },
    ],
  },
];

// Keyboard alone: each way of pressing "Try again" starts an attempt that
// is not automatic, focus comes back after the failure with its ring, and
// a second press works at once.
const KEY_WAYS = {
  'Enter': ['Enter'],
  'Space': ['Space'],
  'Tab out of the page and back, then Space': ['Tab', 'Tab', 'Space'],
  'Shift+Tab out of the page and back, then Enter': ['Shift+Tab', 'Shift+Tab', 'Enter'],
};
for (const [label, keys] of Object.entries(KEY_WAYS)) {
  cases.push({
    name: `keyboard only [${label}]`,
    answers: [false, 'hold', 'hold'],
    steps: [
      { run: 4000, keys, expect: { ...ATTEMPTING, calls: 2 } },
      { settle: false, expect: { ...offline(counting(15), STILL_UNREACHABLE), ring: true, calls: 2 } },
      { keys: [keys.at(-1)], expect: { ...ATTEMPTING, calls: 3 } },
    ],
  });
}

// Text of a node in Chromium's accessibility tree: its static texts, in order.
function textOf(byId, node) {
  if (node.role?.value === 'StaticText') return [node.name.value];
  return (node.childIds ?? []).flatMap((id) => (byId.has(id) ? textOf(byId, byId.get(id)) : []));
}

async function liveRegions(cdp) {
  const { nodes } = await cdp.send('Accessibility.getFullAXTree');
  const byId = new Map(nodes.filter((node) => !node.ignored).map((node) => [node.nodeId, node]));
  const property = (node, name) => node.properties?.find((p) => p.name === name)?.value.value;
  return [...byId.values()]
    .filter((node) => (property(node, 'live') ?? 'off') !== 'off')
    .map((node) => `${node.role.value} ${property(node, 'live')}${property(node, 'atomic') ? ' atomic' : ''}: `
      + textOf(byId, node).join(' '))
    .map((line) => line.trimEnd());
}

async function readState(page, cdp) {
  const dom = await page.evaluate(() => {
    const active = document.activeElement;
    return {
      focus: active === document.body || !active ? 'nothing' : active.textContent,
      ring: active.matches(':focus-visible'),
      calls: window.__bridge.calls.length,
      focusins: window.__focusins,
    };
  });
  return { ...dom, tree: await page.locator('body').ariaSnapshot(), regions: await liveRegions(cdp) };
}

const countFocusins = () => {
  window.__focusins = 0;
  document.addEventListener('focusin', () => { window.__focusins += 1; }, true);
};

describe('page accessibility', () => {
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

  const open = (answers, options = {}) => openPage(browser, server.base, {
    bridge: { shape: 'bridge', answers }, clock: true, init: countFocusins, ...options,
  });

  for (const { name, answers, steps } of cases) {
    test(name, async () => {
      const { context, page, pageErrors } = await open(answers);
      try {
        const cdp = await context.newCDPSession(page);
        for (const [index, step] of steps.entries()) {
          if (step.run) await page.clock.runFor(step.run);
          for (const key of step.keys ?? []) await page.keyboard.press(key);
          if (step.click === 'retry') {
            const box = await page.locator('#retry').boundingBox();
            await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
          } else if (step.click === 'background') {
            await page.mouse.click(4, 4);
          }
          if ('settle' in step) await page.evaluate((answer) => window.__bridge.settle(answer), step.settle);
          const state = await readState(page, cdp);
          const seen = Object.fromEntries(Object.keys(step.expect).map((key) => [key, state[key]]));
          assert.deepEqual(seen, step.expect, `after step ${index + 1}`);
        }
        assert.deepEqual(pageErrors, []);
      } finally {
        await context.close();
      }
    });
  }

  test('focus ring in the page\'s colours for the keyboard, none after a click', async () => {
    const { context, page } = await open([false, false]);
    try {
      const ring = () => page.locator('#retry').evaluate((button) => {
        const style = getComputedStyle(button);
        return button.matches(':focus-visible')
          ? `${style.outlineWidth} ${style.outlineStyle} ${style.outlineColor} offset ${style.outlineOffset}`
          : `none (${style.outlineStyle})`;
      });
      const FG_RING = '2px solid rgb(242, 234, 217) offset 3px';
      await page.keyboard.press('Enter');
      assert.equal(await ring(), FG_RING, 'after Enter');
      const box = await page.locator('#retry').boundingBox();
      await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
      assert.equal(await page.evaluate(() => document.activeElement.id), 'retry');
      assert.equal(await ring(), 'none (none)', 'after a click');
      await page.keyboard.press('Space');
      assert.equal(await ring(), FG_RING, 'after Space');
    } finally {
      await context.close();
    }
  });

  test('the announcement region draws nothing: the screen is the same with and without its text',
    async () => {
      const { context, page } = await open([false, false]);
      try {
        await page.mouse.move(0, 0);
        const empty = await page.screenshot();
        await page.clock.runFor(15_000);
        assert.equal(await page.locator('#attempt-announcement').textContent(), STILL_OFFLINE);
        assert.equal(await page.locator('#status').textContent(), counting(15));
        const announced = await page.screenshot();
        if (!empty.equals(announced)) {
          const [a, b] = [await pixelsOf(context, empty), await pixelsOf(context, announced)];
          const differing = [];
          for (let y = 0; y < a.height && differing.length < 5; y += 1) {
            for (let x = 0; x < a.width && differing.length < 5; x += 1) {
              if (a.at(x, y).join() !== b.at(x, y).join()) differing.push(`${x},${y}`);
            }
          }
          assert.fail(`the screen changed when the region got its text, at ${differing.join(' ')}`);
        }
      } finally {
        await context.close();
      }
    });
});
