'use strict';
// The Node client against the real agent on a virtual X display, and
// against stand-ins that misbehave.

const assert = require('node:assert/strict');
const childProcess = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const {after, before, describe, it} = require('node:test');

const {Agent, AgentError, AgentTimeoutError} = require('..');
const {agentBinary, startDisplay, fakeAgent, ourChild, running} =
  require('./fixtures.js');

const binary = agentBinary();

describe('commands', () => {
  let display;
  let agent;
  before(async () => {
    display = await startDisplay();
    const env = {...process.env, DISPLAY: display.name};
    delete env.WAYLAND_DISPLAY;
    agent = await Agent.start({binary, env});
  });
  after(async () => {
    await agent?.close();
    await display?.stop();
  });

  // [call, the request it must send]. The agent takes a missing or misnamed
  // member for its default, so a wrong name would pass unseen end to end.
  const wire = [
    [(a) => a.trusted(), {cmd: 'trusted'}],
    [(a) => a.secure(), {cmd: 'secure'}],
    [(a) => a.frontmost(), {cmd: 'frontmost'}],
    [(a) => a.cursor(), {cmd: 'cursor'}],
    [(a) => a.move(3, 4.5), {cmd: 'move', x: 3, y: 4.5}],
    [(a) => a.click(5, 6),
      {cmd: 'click', x: 5, y: 6, button: 'left', count: 1, mods: ''}],
    [(a) => a.click(5, 6, {button: 'right', count: 2, mods: ['cmd', 'shift']}),
      {cmd: 'click', x: 5, y: 6, button: 'right', count: 2,
        mods: 'cmd+shift'}],
    [(a) => a.down(), {cmd: 'down'}],
    [(a) => a.up(), {cmd: 'up'}],
    [(a) => a.drag(1, 2, 3, 4, {mods: 'alt'}),
      {cmd: 'drag', x1: 1, y1: 2, x2: 3, y2: 4, mods: 'alt'}],
    [(a) => a.scroll(), {cmd: 'scroll', amount: 3, dir: 'down', mods: ''}],
    [(a) => a.scroll({amount: 7, direction: 'left', x: 8, y: 9,
      mods: ['ctrl']}),
    {cmd: 'scroll', amount: 7, dir: 'left', mods: 'ctrl', x: 8, y: 9}],
    [(a) => a.type('a "line"\nand ✓ 𝄞'),
      {cmd: 'type', text: 'a "line"\nand ✓ 𝄞'}],
    [(a) => a.key('ctrl+shift+z', {repeat: 3}),
      {cmd: 'key', text: 'ctrl+shift+z', repeat: 3}],
    [(a) => a.hold('a', {duration: 0.5}),
      {cmd: 'hold', text: 'a', duration: 0.5}],
    [(a) => a.request({cmd: 'x', n: [1]}), {cmd: 'x', n: [1]}],
  ];

  it('sends each call as its request on one line', async () => {
    const log = path.join(
      fs.mkdtempSync(path.join(os.tmpdir(), 'inputagent-log-')), 'requests');
    // Answers every request with a reply that every command can read.
    const recorder = fakeAgent(
      'while IFS= read -r line; do printf "%s\\n" "$line" >>"$LOG"; ' +
      'echo \'{"ok":true,"secure":false,"name":"","bundle":"","x":0,' +
      '"y":0}\'; done');
    const fake = await Agent.start(
      {binary: recorder, env: {LOG: log, PATH: '/usr/bin:/bin'}});
    for (const [call] of wire) await call(fake);
    await fake.close();
    const sent = fs.readFileSync(log, 'utf8').trim().split('\n')
      .map((line) => JSON.parse(line));
    assert.deepEqual(sent, wire.map(([, request]) => request));
  });

  const pointer = [
    [(a) => a.move(100, 200), {x: 100, y: 200}],
    [(a) => a.click(300, 40, {count: 2}), {x: 300, y: 40}],
    [(a) => a.drag(10, 10, 500, 600, {mods: 'shift'}), {x: 500, y: 600}],
    [(a) => a.scroll({amount: 1, direction: 'up', x: 70, y: 80}),
      {x: 70, y: 80}],
    [(a) => a.move(1279, 799), {x: 1279, y: 799}],
  ];
  for (const [call, where] of pointer) {
    it(`leaves the pointer at ${where.x},${where.y}: ${call}`, async () => {
      assert.equal(await call(agent), undefined);
      assert.deepEqual(await agent.cursor(), where);
    });
  }

  it('answers queries and commands on a display', async () => {
    assert.equal(await agent.trusted(), true);
    assert.equal(await agent.secure(), false);
    const front = await agent.frontmost();
    assert.deepEqual(Object.keys(front), ['name', 'bundle']);
    await agent.move(20, 20);
    for (const call of [() => agent.down(), () => agent.up(),
      () => agent.key('ctrl+a'), () => agent.key('f5'),
      () => agent.type('héllo wörld ✓\n'),
      () => agent.hold('a', {duration: 0.05}),
      () => agent.scroll({mods: ['ctrl', 'shift']})]) {
      assert.equal(await call(), undefined);
    }
  });

  it('rejects error replies with AgentError carrying the reply', async () => {
    const cases = [
      [() => agent.key('ctrl+zork'), 'Unknown key: ctrl+zork'],
      [() => agent.key('shift+ééé', {repeat: 2}), 'Unknown key: shift+ééé'],
      [() => agent.hold('zz'), 'Unknown key'],
    ];
    for (const [call, message] of cases) {
      await assert.rejects(call(), (error) => {
        assert.ok(error instanceof AgentError);
        assert.equal(error.message, message);
        assert.deepEqual(error.reply, {error: message});
        return true;
      });
    }
    assert.equal(await agent.trusted(), true); // and it still answers
  });

  it('resolves request() with the raw reply', async () => {
    const cases = [
      [{cmd: 'nope'}, {error: 'unknown command'}],
      [{cmd: 'Cursor'}, {error: 'unknown command'}],
      [{text: 'no cmd'}, {error: 'bad command'}],
      [{cmd: 'move', x: 12, y: 34}, {ok: true}],
    ];
    for (const [request, reply] of cases) {
      assert.deepEqual(await agent.request(request), reply);
    }
  });

  it('matches concurrent calls to their own replies, in order', async () => {
    const names = Array.from({length: 200}, (_, n) => `p${n}`);
    const replies = await Promise.all(
      names.map((text) => agent.request({cmd: 'key', text})));
    assert.deepEqual(replies,
      names.map((name) => ({error: `Unknown key: ${name}`})));
    const mixed = await Promise.all([
      agent.move(5, 6), agent.cursor(),
      agent.key('nokey').catch((error) => error.message),
      agent.move(7, 8), agent.cursor(),
    ]);
    assert.deepEqual(mixed, [undefined, {x: 5, y: 6}, 'Unknown key: nokey',
      undefined, {x: 7, y: 8}]);
  });

  it('counts the timeout beyond a hold', async () => {
    // A hold longer than the timeout is waited for, not taken for a hang.
    const env = {...process.env, DISPLAY: display.name};
    const patient = await Agent.start({binary, env, timeoutMs: 2000});
    assert.equal(await patient.hold('a', {duration: 2.5}), undefined);
    assert.equal(await patient.trusted(), true);
    await patient.close();
  });

  it('is the same module through import', async () => {
    const esm = await import('../index.mjs');
    assert.equal(esm.Agent, Agent);
    assert.equal(esm.default.AgentError, AgentError);
  });
});

describe('process', () => {
  const faults = [
    // Never answers: killed after the timeout.
    ['exec sleep 600', AgentTimeoutError,
      'no reply to "cursor" within 500 ms', true],
    ['read line; exit 3', AgentError, 'exited with status 3', true],
    ['exit 0', AgentError, 'exited with status 0', true],
    ['read line; kill -9 $$', AgentError, 'ended by signal SIGKILL', true],
    ['read line; echo nonsense; exec cat >/dev/null', AgentError,
      'not a reply from the agent: "nonsense"', false],
  ];
  for (const [body, type, message, ends] of faults) {
    it(`rejects and leaves no process: ${body}`, async () => {
      const agent =
        await Agent.start({binary: fakeAgent(body), timeoutMs: 500});
      const pid = agent._child.pid;
      await assert.rejects(agent.cursor(), (error) => {
        assert.ok(error instanceof type, error.name);
        assert.ok(error.message.includes(message), error.message);
        return true;
      });
      if (ends) {
        await agent._exited;
        assert.equal(ourChild(pid), false);
        await assert.rejects(agent.cursor(), AgentError);
      }
      await agent.close();
      assert.equal(ourChild(pid), false);
    });
  }

  it('rejects a binary that does not start', async () => {
    await assert.rejects(Agent.start({binary: '/nonexistent/inputagent'}),
      (error) => error instanceof AgentError &&
        error.message.startsWith('cannot start'));
  });

  it('finds the agent: option, INPUTAGENT_BINARY, package, PATH', () => {
    const root = fs.mkdtempSync(path.join(os.tmpdir(), 'inputagent-find-'));
    const place = (folder) => {
      fs.mkdirSync(folder, {recursive: true});
      fs.symlinkSync(binary, path.join(folder, 'inputagent'));
      return path.join(folder, 'inputagent');
    };
    const modules = path.join(root, 'node_modules');
    const bundled = place(path.join(modules, '@inputagent',
      `${process.platform}-${process.arch}`, 'bin'));
    fs.writeFileSync(path.join(bundled, '..', '..', 'package.json'), '{}');
    const onPath = place(path.join(root, 'path'));
    const empty = path.join(root, 'empty');
    fs.mkdirSync(empty);
    const cases = [
      // [binary option, environment, what starts]
      [binary, {INPUTAGENT_BINARY: '/nonexistent', NODE_PATH: modules,
        PATH: path.dirname(onPath)}, binary],
      ['', {INPUTAGENT_BINARY: binary, NODE_PATH: modules,
        PATH: path.dirname(onPath)}, binary],
      ['', {NODE_PATH: modules, PATH: path.dirname(onPath)}, bundled],
      ['', {PATH: path.dirname(onPath)}, onPath],
      ['', {PATH: empty}, 'AgentError: inputagent not found'],
    ];
    const script = `
      const {Agent} = require(${JSON.stringify(path.resolve(__dirname, '..'))});
      Agent.start({binary: process.argv[1] || undefined}).then(
        (agent) => { console.log(agent._child.spawnfile); agent.close(); },
        (error) => console.log(error.name + ': ' + error.message));`;
    for (const [option, env, starts] of cases) {
      const printed = childProcess.execFileSync(process.execPath,
        ['-e', script, option], {env, encoding: 'utf8'});
      assert.ok(printed.startsWith(starts), `${printed} for ${starts}`);
    }
  });

  it('answers what was asked before close, then reaps the agent', async () => {
    // Without a display, so that the agent is certainly not trusted.
    const env = {...process.env};
    delete env.DISPLAY;
    delete env.WAYLAND_DISPLAY;
    const agent = await Agent.start({binary, env});
    const pid = agent._child.pid;
    const asked = [agent.trusted(), agent.request({cmd: 'key', text: 'last'})];
    const closed = agent.close();
    assert.deepEqual(await Promise.all(asked),
      [false, {error: 'Unknown key: last'}]);
    await closed;
    assert.equal(ourChild(pid), false);
    await assert.rejects(agent.cursor(), /closed/);
  });

  const controller = `
    const {Agent} = require(${JSON.stringify(path.resolve(__dirname, '..'))});
    Agent.start().then(async (agent) => {
      await agent.cursor();
      console.log(agent._child.pid);
      process.stdin.once('data', () => process.stdin.destroy());
    });`;
  for (const ending of ['returns', 'is killed']) {
    it(`ends the agent when its controlling program ${ending}`, async () => {
      const program = childProcess.spawn(process.execPath, ['-e', controller],
        {env: {...process.env, INPUTAGENT_BINARY: binary},
          stdio: ['pipe', 'pipe', 'inherit']});
      const exited = new Promise((resolve) => program.once('close', resolve));
      const pid = await new Promise((resolve) => {
        program.stdout.once('data', (text) => resolve(Number(text)));
      });
      assert.equal(running(pid), true);
      if (ending === 'is killed') program.kill('SIGKILL');
      else program.stdin.write('\n');
      await exited;
      if (ending === 'returns') {
        // Reaped by the program itself before it exited.
        assert.equal(fs.existsSync(`/proc/${pid}`), false);
      } else {
        // Its input is closed with the program, and it exits by itself.
        const deadline = Date.now() + 30000;
        while (running(pid) && Date.now() < deadline) {
          await new Promise((resolve) => setTimeout(resolve, 50));
        }
        assert.equal(running(pid), false);
      }
    });
  }
});
