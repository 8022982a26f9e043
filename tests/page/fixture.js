// What every page test needs: the page served as the window shell serves it,
// Debian's Chromium, and a bridge of the test's own in place of the shell's.
import { spawn } from 'node:child_process';
import { createHash, randomBytes } from 'node:crypto';
import { readFile } from 'node:fs/promises';
import { createServer } from 'node:http';
import { extname, join, normalize } from 'node:path';
import { createInterface } from 'node:readline';
import { chromium } from 'playwright-core';

const SRC = new URL('../../src/', import.meta.url).pathname;
const NONCE_PLACEHOLDER = '__SHELL_STYLE_NONCE__';

// Starts the asset server and resolves with { base, close }. With
// SHELL_ASSET_SERVER set, that is the shell's own server, which serves the
// built-in assets byte for byte with the policy the web view gets; otherwise a
// stand-in that serves src/ with the same kind of policy.
export function startAssetServer() {
  const binary = process.env.SHELL_ASSET_SERVER;
  return binary ? startShellServer(binary) : startStandInServer();
}

function startShellServer(binary) {
  return new Promise((resolve, reject) => {
    const child = spawn(binary, [], { stdio: ['ignore', 'pipe', 'pipe'] });
    let stderr = '';
    const fail = (message) => {
      clearTimeout(timer);
      child.kill();
      reject(new Error(message));
    };
    const timer = setTimeout(() => fail(`${binary} printed no address within 10 s: ${stderr}`), 10_000);
    child.stderr.on('data', (chunk) => { stderr += chunk; });
    child.on('error', (error) => fail(error.message));
    child.on('exit', (code, signal) => fail(`${binary} ended (${code ?? signal}) before it was ready: ${stderr}`));
    createInterface({ input: child.stdout }).once('line', (line) => {
      const base = line.trim();
      if (!/^http:\/\/127\.0\.0\.1:\d+\/$/.test(base)) {
        fail(`${binary} printed ${JSON.stringify(line)} instead of its address`);
        return;
      }
      clearTimeout(timer);
      resolve({
        base,
        close: () => new Promise((done) => {
          if (child.exitCode !== null || child.signalCode !== null) return done();
          child.once('exit', done);
          child.kill();
        }),
      });
    });
  });
}

const TYPES = { '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.png': 'image/png' };

async function startStandInServer() {
  const scriptHash = createHash('sha256').update(await readFile(join(SRC, 'app.js'))).digest('base64');
  const server = createServer(async (req, res) => {
    let file;
    let body;
    try {
      file = join(SRC, normalize(decodeURIComponent(new URL(req.url, 'http://x').pathname)));
      if (!file.startsWith(SRC)) throw new Error('outside src/');
      body = await readFile(file);
    } catch {
      res.writeHead(404).end();
      return;
    }
    const nonce = randomBytes(16).toString('base64');
    if (extname(file) === '.html') body = body.toString('utf8').replaceAll(NONCE_PLACEHOLDER, nonce);
    res.writeHead(200, {
      'Content-Type': TYPES[extname(file)] ?? 'application/octet-stream',
      'Content-Security-Policy': "default-src 'self'; style-src 'self' 'unsafe-inline' " +
        `'nonce-${nonce}'; img-src 'self' data:; script-src 'self' 'sha256-${scriptHash}'`,
    });
    res.end(body);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return {
    base: `http://127.0.0.1:${server.address().port}/`,
    close: () => new Promise((done) => { server.closeAllConnections(); server.close(done); }),
  };
}

export function launchBrowser() {
  return chromium.launch({
    executablePath: '/usr/lib/chromium/chromium',
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-background-networking',
      '--disable-component-update', '--disable-sync', '--no-first-run', '--disable-quic'],
  });
}

// Runs in the page before any of its own scripts and stands in for the
// shell's bridge object. `shape` says what the page finds under
// window.__SHELL__; with a working bridge, `answers` says how each call of
// invoke ends, the last one repeating: 'reject', 'throw' (synchronously),
// 'hold' (until the test calls window.__bridge.settle), 'undefined', or any
// other value to resolve with. Every call's arguments are recorded.
function installBridge({ shape, answers }) {
  const calls = [];
  const held = [];
  const settleWith = (answer, resolve, reject) => {
    if (answer === 'reject') reject(new Error('call refused'));
    else resolve(answer === 'undefined' ? undefined : answer);
  };
  const invoke = (...args) => {
    calls.push(args);
    const answer = answers[Math.min(calls.length, answers.length) - 1];
    if (answer === 'throw') throw new Error('bridge broken');
    return new Promise((resolve, reject) => {
      if (answer === 'hold') held.push({ resolve, reject });
      else settleWith(answer, resolve, reject);
    });
  };
  window.__bridge = {
    calls,
    settle(answer) {
      const call = held.shift();
      settleWith(answer, call.resolve, call.reject);
    },
  };
  const thrower = () => { throw new Error('getter broken'); };
  const define = (get) => Object.defineProperty(window, '__SHELL__', { get, configurable: true });
  switch (shape) {
    case 'bridge': window.__SHELL__ = { core: { invoke } }; break;
    case 'no object': break;
    case 'no namespace': window.__SHELL__ = {}; break;
    case 'no function': window.__SHELL__ = { core: {} }; break;
    case 'object getter throws': define(thrower); break;
    case 'namespace getter throws': window.__SHELL__ = { get core() { return thrower(); } }; break;
    case 'arrives after start': {
      // Missing on the first read, working on every later one.
      let reads = 0;
      define(() => (reads++ === 0 ? undefined : { core: { invoke } }));
      break;
    }
    default: throw new Error(`unknown bridge shape ${shape}`);
  }
}

// Opens the page in a fresh context. `bridge` goes to installBridge; with
// `clock`, the page's timers are under the test's control and stand still
// from before the page's first script: only page.clock.runFor moves them;
// `init` is one more script to run before the page's own. Collects uncaught
// page errors and policy violations as the page reports them.
export async function openPage(browser, base, { bridge, clock = false, init, context: options = {} } = {}) {
  const context = await browser.newContext(options);
  const page = await context.newPage();
  const pageErrors = [];
  const consoleViolations = [];
  page.on('pageerror', (error) => pageErrors.push(error.message));
  page.on('console', (message) => {
    if (/Content[- ]Security[- ]Policy/i.test(message.text())) consoleViolations.push(message.text());
  });
  await page.addInitScript(() => {
    window.__violations = [];
    document.addEventListener('securitypolicyviolation',
      (event) => window.__violations.push(`${event.violatedDirective} ${event.blockedURI}`));
  });
  if (bridge) await page.addInitScript(installBridge, bridge);
  if (init) await page.addInitScript(init);
  if (clock) {
    await page.clock.install({ time: 0 });
    await page.clock.pauseAt(1000);
  }
  const response = await page.goto(new URL('index.html', base).href);
  return { context, page, response, pageErrors, consoleViolations };
}

// Reads the RGBA pixels of a PNG (a screenshot) by drawing it in a blank page
// of the same context, away from the page under test and its policy.
export async function pixelsOf(context, png) {
  const scratch = await context.newPage();
  try {
    const { width, height, rgba } = await scratch.evaluate(async (dataUrl) => {
      const image = new Image();
      image.src = dataUrl;
      await image.decode();
      const canvas = new OffscreenCanvas(image.width, image.height);
      const draw = canvas.getContext('2d');
      draw.drawImage(image, 0, 0);
      const blob = new Blob([draw.getImageData(0, 0, image.width, image.height).data]);
      const bytes = await new Promise((resolve) => {
        const reader = new FileReader();
        reader.onload = () => resolve(reader.result);
        reader.readAsDataURL(blob);
      });
      return { width: image.width, height: image.height, rgba: bytes.slice(bytes.indexOf(',') + 1) };
    }, `data:image/png;base64,${png.toString('base64')}`);
    const data = Buffer.from(rgba, 'base64');
    return { width, height, at: (x, y) => [...data.subarray((y * width + x) * 4, (y * width + x) * 4 + 3)] };
  } finally {
    await scratch.close();
  }
}
