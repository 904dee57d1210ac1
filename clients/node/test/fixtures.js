'use strict';
// Fixtures: the built agent, a virtual X display of its own, stand-in agents
// that misbehave, and the state of processes.

const childProcess = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const repo = path.resolve(__dirname, '..', '..', '..');

/** The agent under test: INPUTAGENT_BINARY (ctest sets it), else build/. */
function agentBinary() {
  const file = process.env.INPUTAGENT_BINARY ||
    path.join(repo, 'build', 'inputagent');
  fs.accessSync(file, fs.constants.X_OK);
  return file;
}

/**
 * Starts an Xvfb of our own; resolves with {name, stop}. The server picks a
 * free number and writes it on a pipe, so runs side by side never share a
 * server. A shell keeps it: when this process dies, the shell's input ends
 * and it ends the server, which would otherwise outlive a killed test run.
 */
function startDisplay() {
  const keeper = childProcess.spawn('sh', ['-c',
    'Xvfb -displayfd 3 -screen 0 1280x800x24 -noreset -nolisten tcp ' +
    '>/dev/null 2>&1 & server=$!; read _; kill $server; wait $server'],
  {stdio: ['pipe', 'ignore', 'ignore', 'pipe']});
  return new Promise((resolve, reject) => {
    let number = '';
    keeper.stdio[3].setEncoding('ascii');
    keeper.stdio[3].on('data', (text) => {
      number += text;
      if (!number.includes('\n')) return;
      keeper.stdio[3].destroy();
      resolve({
        name: ':' + number.trim(),
        stop: () => new Promise((done) => {
          keeper.once('close', done);
          keeper.stdin.end('\n');
        }),
      });
    });
    keeper.once('close', () => reject(new Error('Xvfb did not start')));
  });
}

/** Writes a stand-in agent (a shell script) and returns its path. */
function fakeAgent(body) {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'inputagent-fake-'));
  const file = path.join(folder, 'agent');
  fs.writeFileSync(file, `#!/bin/sh\n${body}\n`, {mode: 0o755});
  return file;
}

function stat(pid) {
  try {
    const text = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
    const fields = text.slice(text.lastIndexOf(')') + 2).split(' ');
    return {state: fields[0], parent: Number(fields[1])};
  } catch {
    return undefined;
  }
}

/** Whether `pid` is a child of this process, running or a zombie. */
function ourChild(pid) {
  return stat(pid)?.parent === process.pid;
}

/** Whether `pid` exists and is not a zombie, whoever its parent is. */
function running(pid) {
  const found = stat(pid);
  return found !== undefined && found.state !== 'Z';
}

module.exports = {agentBinary, startDisplay, fakeAgent, ourChild, running};
