// qvhost run --onvif through Debian's onvif-util (libonvif), a second
// ONVIF client written independently of the first: it finds the camera by
// WS-Discovery, reads its device information, profiles and stream address
// in one session, and the stream plays over every transport the
// capabilities claim. The client sends one nonce with every request of its
// session, which only --onvif-accept-repeated-tokens lets through. Run by
// run-client-tests inside a network namespace whose loopback carries
// multicast.
'use strict';
const { describe, it, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { execFile, spawn } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const { user, password, ports, startHost } = require('./qvhost_host');

const out = process.env.QVHOST_OUT;
const scenario = path.join(process.env.QVHOST_SCENARIOS, '../../../host/demo/demo.scenario');
const ffprobe = process.env.QVHOST_FFPROBE;

// One session of onvif-util with the camera at 127.0.0.1: the commands on
// its input, its whole output back.
function session(commands) {
  return new Promise((resolve, reject) => {
    const child = spawn('onvif-util', ['-u', user, '-p', password, '127.0.0.1']);
    let text = '';
    child.stdout.on('data', d => { text += d; });
    child.stderr.on('data', d => { text += d; });
    const timer = setTimeout(() => child.kill('SIGKILL'), 60000);
    child.on('error', reject);
    child.on('exit', () => {
      clearTimeout(timer);
      resolve(text);
    });
    child.stdin.end(commands.join('\n') + '\nquit\n');
  });
}

// onvif-util gives up when discovery finds no camera yet: it is asked
// again until one has come on the air.
async function connected(commands, seconds = 60) {
  const deadline = Date.now() + seconds * 1000;
  for (;;) {
    const text = await session(commands);
    if (/successfully connected to host/.test(text) || Date.now() > deadline)
      return text;
    await new Promise(r => setTimeout(r, 1000));
  }
}

function probe(url, transport) {
  return new Promise((resolve, reject) => execFile(ffprobe, ['-v', 'error', '-rtsp_transport', transport,
    '-select_streams', 'v:0', '-show_entries', 'stream=codec_name,width,height', '-of', 'json', url],
  { timeout: 30000 }, (err, stdout, stderr) => (err ? reject(new Error(stderr || err.message)) : resolve(
    JSON.parse(stdout).streams[0]))));
}

describe('the demo cameras through onvif-util', () => {
  it('is refused after its first signed call while every nonce passes once', async () => {
    const state = path.join(out, 'util-strict.json');
    fs.rmSync(state, { force: true });
    const host = startHost('util-strict', scenario, state);
    try {
      const text = await connected(['get profiles']);
      assert.match(text, /successfully connected to host/, text);
      // Its device information went through; the next signed call repeats the token.
      assert.match(text, /serial: SN46[67]/, text);
      assert.match(text, /ter:NotAuthorized/, text);
    } finally {
      assert.equal(await host.stop(), 0);
    }
  });

  describe('with repeated tokens accepted', () => {
    let host;
    let text;
    before(async () => {
      const state = path.join(out, 'util.json');
      fs.rmSync(state, { force: true });
      host = startHost('util', scenario, state, ['--onvif-accept-repeated-tokens']);
      text = await connected(['get capabilities', 'get time', 'get profiles', 'get rtsp', 'get network']);
    });
    after(async () => {
      assert.equal(await host.stop(), 0);
    });

    it('reads the device information, both profiles and the stream address', () => {
      assert.doesNotMatch(text, /ERROR/, text);
      const serial = /serial: SN(46[67])/.exec(text);
      assert.ok(serial, text);
      const camera = serial[1];
      assert.match(text, new RegExp(`name: +camera ${camera} `), text);
      assert.match(text, /Token 0: profile_0/, text);
      assert.match(text, /Token 1: profile_1/, text);
      assert.match(text, new RegExp(`rtsp://127\\.0\\.0\\.1:${ports.rtsp}/${camera}/0`), text);
      assert.match(text, /Time Set By: Manual/, text);
      assert.match(text, /IP Address: 127\.0\.0\.1/, text);
    });

    it('plays the stream address over RTSP/TCP, UDP and RTSP tunnelled over HTTP', { skip: !ffprobe }, async () => {
      const uri = /rtsp:\/\/127\.0\.0\.1:\d+\/\d+\/0/.exec(text)[0];
      const url = uri.replace('rtsp://', `rtsp://${encodeURIComponent(user)}:${encodeURIComponent(password)}@`);
      for (const transport of ['tcp', 'udp', 'http']) {
        const video = await probe(url, transport);
        assert.equal(video.codec_name, 'h264', transport);
        assert.ok(video.width > 0 && video.height > 0, transport);
      }
    });
  });
});
