// What the page looks like and what it loads, as the browser draws it.
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { after, before, describe, test } from 'node:test';
import { launchBrowser, openPage, pixelsOf, startAssetServer } from './fixture.js';

const BG = [10, 10, 10];
const OFFLINE_AT_LOAD = { bridge: { shape: 'bridge', answers: [false] }, clock: true };
const WAITING_AT_LOAD = { bridge: { shape: 'bridge', answers: ['hold'] } };

describe('page layout', () => {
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

  // Opens the page, runs `check` with it and closes its context.
  const withPage = (options, check) => async (t) => {
    const opened = await openPage(browser, server.base, options);
    try {
      await check({ ...opened, t });
    } finally {
      await opened.context.close();
    }
  };

  // With the script held at its initial check, shows the offline panel by
  // hand: the layout alone, with the status line still empty.
  const showOfflineByHand = (page) => page.evaluate(() => {
    document.getElementById('connecting').hidden = true;
    document.getElementById('offline').hidden = false;
  });

  test('texts as the user reads them', withPage(OFFLINE_AT_LOAD, async ({ page }) => {
    assert.equal(await page.title(), 'LUMORA');
    assert.equal(await page.locator('html').getAttribute('lang'), 'en');
    assert.equal(await page.locator('#connecting').textContent().then((s) => s.trim()),
      'Connecting to Lumora\u2026');
    assert.deepEqual((await page.locator('#offline').innerText()).split('\n').filter(Boolean), [
      "You're offline",
      "Lumora needs an internet connection to sign you in, and we couldn't reach the server just now.",
      'Check your Wi-Fi or ethernet connection',
      "If you're on a VPN or work network, confirm it's connected",
      'The server may be temporarily down \u2014 try again shortly',
      'Try again',
      'Checking again in 15s\u2026',
    ]);
    assert.equal(await page.locator('.logo').getAttribute('alt'), 'Lumora');
  }));

  test('dark from the first frame under a light system scheme', withPage({
    ...WAITING_AT_LOAD,
    context: { colorScheme: 'light' },
    // The colour of the canvas, which the root's background gives, or the
    // body's when the root has none, as it is just before the first frame.
    init: () => requestAnimationFrame(() => {
      const root = getComputedStyle(document.documentElement).backgroundColor;
      window.__firstFrame = root !== 'rgba(0, 0, 0, 0)' || !document.body
        ? root : getComputedStyle(document.body).backgroundColor;
    }),
  }, async ({ page, context }) => {
    assert.equal(await page.evaluate(() => matchMedia('(prefers-color-scheme: light)').matches), true);
    await page.waitForFunction(() => '__firstFrame' in window);
    assert.equal(await page.evaluate(() => window.__firstFrame), 'rgb(10, 10, 10)');
    const shot = await pixelsOf(context, await page.screenshot());
    for (const [x, y] of [[0, 0], [shot.width - 1, shot.height - 1]]) {
      assert.deepEqual(shot.at(x, y), BG, `pixel ${x},${y}`);
    }
  }));

  for (const [reducedMotion, seconds] of [['reduce', 2], ['no-preference', 0.7]]) {
    test(`spinner turns once every ${seconds} s with reduced motion ${reducedMotion}`, withPage({
      ...WAITING_AT_LOAD, context: { reducedMotion },
    }, async ({ page }) => {
      const spin = await page.locator('.spinner').evaluate((spinner) => {
        const [animation, ...more] = spinner.getAnimations();
        const { duration, iterations } = animation.effect.getComputedTiming();
        return { name: animation.animationName, playState: animation.playState, duration, iterations,
          more: more.length, css: getComputedStyle(spinner).animationDuration };
      });
      assert.deepEqual(spin, { name: 'spin', playState: 'running', duration: seconds * 1000,
        iterations: Infinity, more: 0, css: `${seconds}s` });
    }));
  }

  test('an element with the hidden attribute is never displayed', withPage(WAITING_AT_LOAD, async ({ page }) => {
    const shown = await page.evaluate(() => {
      const offline = document.getElementById('offline');
      const logo = document.querySelector('.logo');
      const seen = (el) => [getComputedStyle(el).display, el.checkVisibility()];
      const atLoad = seen(offline);
      offline.hidden = false;
      // The logo's own rule and a style of its own both say display: block.
      logo.hidden = true;
      logo.style.display = 'block';
      return { atLoad, offline: seen(offline), logo: seen(logo) };
    });
    assert.deepEqual(shown, { atLoad: ['none', false], offline: ['block', true], logo: ['none', false] });
  }));

  test('the empty status line keeps one line\'s height', withPage(WAITING_AT_LOAD, async ({ page }) => {
    await showOfflineByHand(page);
    const measure = () => page.evaluate(() => ({
      button: document.getElementById('retry').getBoundingClientRect().top,
      status: document.getElementById('status').getBoundingClientRect().height,
    }));
    const empty = await measure();
    await page.evaluate(() => { document.getElementById('status').textContent = 'Checking again in 15s\u2026'; });
    const written = await measure();
    assert.deepEqual(written, empty);
    assert.ok(empty.status > 0);
  }));

  test('button: dimmed and plain while disabled, brighter under the pointer while enabled',
    withPage(OFFLINE_AT_LOAD, async ({ page }) => {
      const button = page.locator('#retry');
      const look = () => button.evaluate((el) => {
        const { opacity, cursor, filter } = getComputedStyle(el);
        return { opacity, cursor, filter };
      });
      await page.mouse.move(0, 0);
      assert.deepEqual(await look(), { opacity: '1', cursor: 'pointer', filter: 'none' });
      await button.hover();
      assert.deepEqual(await look(), { opacity: '1', cursor: 'pointer', filter: 'brightness(1.08)' });
      await button.evaluate((el) => { el.disabled = true; });
      assert.deepEqual(await look(), { opacity: '0.6', cursor: 'default', filter: 'none' });
    }));

  test('no text can be selected, by double-click or by dragging', withPage(OFFLINE_AT_LOAD, async ({ page }) => {
    const selected = () => page.evaluate(() => getSelection().toString());
    await page.locator('h1').dblclick();
    assert.equal(await selected(), '');
    const from = await page.locator('#offline > p').first().boundingBox();
    const to = await page.locator('li').last().boundingBox();
    await page.mouse.move(from.x + 2, from.y + 2);
    await page.mouse.down();
    await page.mouse.move(to.x + to.width - 2, to.y + to.height - 2, { steps: 5 });
    await page.mouse.up();
    assert.equal(await selected(), '');
  }));

  test('served under its policy, with nothing refused and nothing remote',
    withPage(OFFLINE_AT_LOAD, async ({ page, context, response, consoleViolations }) => {
      const origins = new Set();
      page.on('request', (request) => origins.add(new URL(request.url()).origin));
      const reloaded = await page.reload();
      // The inline style sheet applied through its nonce, and the script ran.
      assert.equal(await page.evaluate(() => getComputedStyle(document.body).backgroundColor), 'rgb(10, 10, 10)');
      assert.equal(await page.locator('#status').textContent(), 'Checking again in 15s\u2026');
      assert.deepEqual(await page.evaluate(() => window.__violations), []);
      assert.deepEqual(consoleViolations, []);
      assert.deepEqual([...origins], [new URL(server.base).origin]);

      // A fresh nonce on every serve, admitted by that serve's policy only.
      const styleSources = (served) => served.headers()['content-security-policy'].split(';')
        .map((directive) => directive.trim().split(/\s+/)).find(([name]) => name === 'style-src') ?? [];
      const nonce = await page.evaluate(() => document.querySelector('style').nonce);
      assert.ok(styleSources(reloaded).includes(`'nonce-${nonce}'`));
      assert.ok(!styleSources(response).includes(`'nonce-${nonce}'`));

      const script = await (await context.request.get(new URL('app.js', server.base).href)).body();
      const hash = createHash('sha256').update(script).digest('base64');
      const policy = reloaded.headers()['content-security-policy'];
      assert.ok(policy.includes(`'sha256-${hash}'`), policy);
    }));

  test('logo drawn at 6rem square', withPage(OFFLINE_AT_LOAD, async ({ page, context, t }) => {
    const logo = page.locator('.logo');
    const size = await logo.evaluate(async (img) => {
      await img.decode().catch(() => {});
      const box = img.getBoundingClientRect();
      return { natural: [img.naturalWidth, img.naturalHeight], drawn: [box.width, box.height] };
    });
    if (size.natural[0] === 0) {
      t.skip('assets/logo.png is not there yet');
      return;
    }
    assert.deepEqual(size, { natural: [256, 256], drawn: [96, 96] });
    const shot = await pixelsOf(context, await logo.screenshot());
    const colours = new Set();
    for (let y = 0; y < shot.height; y++) {
      for (let x = 0; x < shot.width; x++) colours.add(shot.at(x, y).join());
    }
    assert.ok(colours.size > 1, 'the logo is drawn, not a flat box');
    assert.ok(colours.has(BG.join()), 'rounded corners show the page behind');
  }));
});
