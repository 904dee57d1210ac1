'use strict';
// Drives inputagent, which synthesises real input, from Node: one child
// process, one JSON line per request and per reply, replies in order.

const childProcess = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');

const DEFAULT_TIMEOUT_MS = 30000;

/** An error reply (`reply` holds it), or an agent that is gone. */
class AgentError extends Error {
  constructor(message, reply) {
    super(message);
    this.name = 'AgentError';
    this.reply = reply;
  }
}

/** No reply within the timeout: the agent was killed. */
class AgentTimeoutError extends AgentError {
  constructor(message) {
    super(message);
    this.name = 'AgentTimeoutError';
  }
}

function modsText(mods) {
  if (mods === undefined || mods === null) return '';
  if (typeof mods === 'string') return mods;
  if (Array.isArray(mods) && mods.every((word) => typeof word === 'string')) {
    return mods.join('+');
  }
  throw new TypeError('mods: a text such as "cmd+shift", or an array of words');
}

// The commands: each a request and what its reply becomes.
const none = () => undefined;
const commands = {
  trusted: () => ({request: {cmd: 'trusted'}, result: (r) => r.ok === true}),
  secure: () => ({request: {cmd: 'secure'}, result: (r) => r.secure === true}),
  frontmost: () => ({
    request: {cmd: 'frontmost'},
    result: (r) => ({name: r.name ?? '', bundle: r.bundle ?? ''}),
  }),
  cursor: () => ({
    request: {cmd: 'cursor'},
    result: (r) => ({x: r.x ?? 0, y: r.y ?? 0}),
  }),
  move: (x, y) => ({request: {cmd: 'move', x, y}, result: none}),
  click: (x, y, {button = 'left', count = 1, mods = ''} = {}) => ({
    request: {cmd: 'click', x, y, button, count, mods: modsText(mods)},
    result: none,
  }),
  down: () => ({request: {cmd: 'down'}, result: none}),
  up: () => ({request: {cmd: 'up'}, result: none}),
  drag: (x1, y1, x2, y2, {mods = ''} = {}) => ({
    request: {cmd: 'drag', x1, y1, x2, y2, mods: modsText(mods)},
    result: none,
  }),
  scroll: ({amount = 3, direction = 'down', x, y, mods = ''} = {}) => {
    if ((x === undefined) !== (y === undefined)) {
      throw new TypeError('scroll: give both x and y, or neither');
    }
    const request = {cmd: 'scroll', amount, dir: direction,
                     mods: modsText(mods)};
    if (x !== undefined) Object.assign(request, {x, y});
    return {request, result: none};
  },
  type: (text) => ({request: {cmd: 'type', text}, result: none}),
  key: (combo, {repeat = 1} = {}) => ({
    request: {cmd: 'key', text: combo, repeat},
    result: none,
  }),
  hold: (key, {duration = 1} = {}) => ({
    request: {cmd: 'hold', text: key, duration},
    result: none,
  }),
  request: (request) => ({request, result: (r) => r, raw: true}),
};

// What a reply line means for its command: throws AgentError for an error
// reply (unless the command is raw) and for a line that is no reply.
function result(command, line) {
  let reply;
  try {
    reply = JSON.parse(line);
  } catch {
    reply = undefined;
  }
  if (typeof reply !== 'object' || reply === null || Array.isArray(reply)) {
    throw new AgentError(`not a reply from the agent: ${
      JSON.stringify(line.slice(0, 200))}`);
  }
  if ('error' in reply && !command.raw) {
    throw new AgentError(String(reply.error), reply);
  }
  return command.result(reply);
}

function finite(value, fallback) {
  return typeof value === 'number' && Number.isFinite(value) ? value :
                                                                fallback;
}

// How long to wait for a reply: the timeout beyond the pauses that the
// command itself asks for (a hold's duration, typing's pauses).
function deadlineMs(timeoutMs, request) {
  let pauses = 0;
  if (request.cmd === 'hold') {
    pauses = Math.min(Math.max(finite(request.duration, 1), 0), 10) * 1000;
  } else if (request.cmd === 'type' && typeof request.text === 'string') {
    pauses = Math.ceil(request.text.length / 16) * 12;
  } else if (request.cmd === 'key' && typeof request.text === 'string') {
    const repeat = Math.min(Math.max(finite(request.repeat, 1), 1), 100);
    pauses = repeat * request.text.split('+').length * 15;
  }
  return timeoutMs + pauses;
}

function executable(file) {
  try {
    fs.accessSync(file, fs.constants.X_OK);
    return fs.statSync(file).isFile();
  } catch {
    return false;
  }
}

/**
 * The agent to start: `binary`, else INPUTAGENT_BINARY, else the binary of
 * the per-platform package (@inputagent/linux-x64 and so on, bin/inputagent
 * inside it), else the first `inputagent` on PATH.
 */
function findBinary(binary) {
  if (binary) return binary;
  if (process.env.INPUTAGENT_BINARY) return process.env.INPUTAGENT_BINARY;
  const name = process.platform === 'win32' ? 'inputagent.exe' : 'inputagent';
  const platform = process.platform === 'darwin' ?
    'darwin-universal' :
    `${process.platform}-${process.arch}`;
  try {
    const manifest = require.resolve(`@inputagent/${platform}/package.json`);
    const bundled = path.join(path.dirname(manifest), 'bin', name);
    if (executable(bundled)) return bundled;
  } catch {
    // Not installed: an optional dependency for another platform.
  }
  for (const folder of (process.env.PATH ?? '').split(path.delimiter)) {
    if (folder && executable(path.join(folder, name))) {
      return path.join(folder, name);
    }
  }
  throw new AgentError('inputagent not found: pass {binary}, set ' +
                       'INPUTAGENT_BINARY, or put inputagent on PATH');
}

// Agents still open when the event loop runs out of work are closed then,
// which keeps the program alive until each has exited and been reaped.
const open = new Set();
process.on('beforeExit', () => {
  for (const agent of open) agent.close();
});

/**
 * An inputagent process. Calls may overlap: each request is written at
 * once and replies are matched to them in order.
 */
class Agent {
  /**
   * Starts the agent. `env` replaces the environment, as for
   * child_process; `timeoutMs` is how long a reply may take beyond the
   * command's own pauses (null: no limit).
   */
  static start({binary, env, timeoutMs = DEFAULT_TIMEOUT_MS} = {}) {
    return new Promise((resolve, reject) => {
      const file = findBinary(binary);
      const child = childProcess.spawn(file, [], {
        stdio: ['pipe', 'pipe', 'inherit'],
        env: env ?? process.env,
        windowsHide: true,
      });
      child.once('error', (error) => {
        reject(new AgentError(`cannot start ${file}: ${error.message}`));
      });
      child.once('spawn', () => resolve(new Agent(child, timeoutMs)));
    });
  }

  constructor(child, timeoutMs) {
    this._child = child;
    this._timeoutMs = timeoutMs ?? Infinity;
    this._pending = [];
    this._buffer = '';
    this._timer = undefined;
    this._failure = undefined; // why later calls are refused
    this._closing = undefined;
    this._ended = false;
    this._exited = new Promise((resolve) => {
      child.once('close', (code, signal) => {
        this._ended = true;
        this._failure ??= signal ?
          new AgentError(`the agent was ended by signal ${signal}`) :
          new AgentError(`the agent exited with status ${code}`);
        this._settleAll(this._failure);
        clearTimeout(this._timer);
        open.delete(this);
        resolve();
      });
    });
    // Its end shows as 'close'; a write it did not read, or a pipe that
    // failed, must not throw.
    child.stdin.on('error', () => {});
    child.stdout.on('error', () => {});
    child.stdout.setEncoding('utf8');
    child.stdout.on('data', (text) => this._receive(text));
    open.add(this);
    this._idle();
  }

  _receive(text) {
    this._buffer += text;
    let end;
    while ((end = this._buffer.indexOf('\n')) >= 0) {
      const line = this._buffer.slice(0, end);
      this._buffer = this._buffer.slice(end + 1);
      const entry = this._pending.shift();
      if (!entry) continue; // nothing asked for it
      try {
        entry.resolve(result(entry.command, line));
      } catch (error) {
        entry.reject(error);
      }
      this._arm();
    }
  }

  _settleAll(error) {
    for (const entry of this._pending.splice(0)) entry.reject(error);
  }

  // The timer watches the oldest request only: the ones behind it are not
  // read before it is answered.
  _arm() {
    clearTimeout(this._timer);
    this._timer = undefined;
    if (this._ended) return;
    const head = this._pending[0];
    if (!head && !this._closing) {
      this._idle();
      return;
    }
    const ms = head ? deadlineMs(this._timeoutMs, head.command.request) :
      this._timeoutMs === Infinity ? DEFAULT_TIMEOUT_MS : this._timeoutMs;
    if (ms === Infinity) return;
    this._timer = setTimeout(() => {
      const error = head ?
        new AgentTimeoutError(`no reply to ${
          JSON.stringify(head.command.request.cmd)} within ${ms} ms; ` +
          'the agent was ended') :
        new AgentError('the agent did not exit in time and was ended');
      if (head) this._pending.shift().reject(error);
      this._failure = new AgentError('the agent was ended after a timeout');
      this._settleAll(this._failure);
      this._child.kill('SIGKILL');
    }, ms);
  }

  // An idle agent does not keep the program alive.
  _idle() {
    this._child.unref();
    this._child.stdout.unref();
    this._child.stdin.unref();
  }

  _busy() {
    this._child.ref();
    this._child.stdout.ref();
    this._child.stdin.ref();
  }

  _send(command) {
    if (this._closing) {
      return Promise.reject(new AgentError('the agent is closed'));
    }
    if (this._failure) return Promise.reject(this._failure);
    return new Promise((resolve, reject) => {
      this._pending.push({command, resolve, reject});
      this._child.stdin.write(JSON.stringify(command.request) + '\n');
      this._busy();
      if (this._pending.length === 1) this._arm();
    });
  }

  _call(name, args) {
    let command;
    try {
      command = commands[name](...args);
    } catch (error) {
      return Promise.reject(error);
    }
    return this._send(command);
  }

  trusted() { return this._call('trusted', []); }
  secure() { return this._call('secure', []); }
  frontmost() { return this._call('frontmost', []); }
  cursor() { return this._call('cursor', []); }
  move(x, y) { return this._call('move', [x, y]); }
  click(x, y, options) { return this._call('click', [x, y, options]); }
  down() { return this._call('down', []); }
  up() { return this._call('up', []); }
  drag(x1, y1, x2, y2, options) {
    return this._call('drag', [x1, y1, x2, y2, options]);
  }
  scroll(options) { return this._call('scroll', [options]); }
  type(text) { return this._call('type', [text]); }
  key(combo, options) { return this._call('key', [combo, options]); }
  hold(key, options) { return this._call('hold', [key, options]); }
  request(request) { return this._call('request', [request]); }

  /**
   * Closes the agent's input, once the requests already made are answered,
   * and waits for it to exit.
   */
  close() {
    if (!this._closing) {
      this._closing = this._exited;
      this._busy();
      this._child.stdin.end();
      if (this._pending.length === 0) this._arm();
    }
    return this._closing;
  }
}

module.exports = {Agent, AgentError, AgentTimeoutError};
