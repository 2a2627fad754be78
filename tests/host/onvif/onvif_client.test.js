// qvhost run --onvif through the onvif package from npm, an independent
// client written for real cameras: discovery, credentials, device
// information, profiles, the stream and the snapshot, malformed requests,
// a camera that comes on the air late, and the event service telling a
// camera's signal fading and coming back. Run by run-client-tests inside a
// network namespace whose loopback carries multicast.
'use strict';
const { describe, it, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { execFile } = require('node:child_process');
const dgram = require('node:dgram');
const fs = require('node:fs');
const http = require('node:http');
const path = require('node:path');
const onvif = require('onvif');

const out = process.env.QVHOST_OUT;
const scenarios = process.env.QVHOST_SCENARIOS;
const ffprobe = process.env.QVHOST_FFPROBE;
const { user, password, ports, startHost } = require('./qvhost_host');

function probe(timeout = 1000) {
  return new Promise((resolve, reject) => {
    onvif.Discovery.probe({ timeout, resolve: false }, (err, found) => (err && !found ? reject(err) : resolve(found)));
  });
}

// The probe matches by camera id, waiting until every wanted camera answers.
async function discover(ids, seconds = 60) {
  const deadline = Date.now() + seconds * 1000;
  for (;;) {
    const found = {};
    for (const match of await probe()) {
      const m = match.probeMatches.probeMatch;
      const id = /\/onvif\/([^/]+)\/device_service/.exec(m.XAddrs)[1];
      found[id] = m;
    }
    if (ids.every(id => found[id]) || Date.now() > deadline)
      return found;
  }
}

// From another loopback address when given: a guesser elsewhere, whose
// failed logins hold that address back and not the rightful client's.
function camera(id, credentials, from) {
  return new Promise(resolve => {
    const agent = from ? new http.Agent({ localAddress: from }) : false;
    const cam = new onvif.Cam({ hostname: '127.0.0.1', port: ports.onvif, path: `/onvif/${id}/device_service`,
      autoconnect: false, agent, ...credentials });
    cam.connect(err => resolve({ cam, err }));
  });
}

const call = (cam, method, ...args) => new Promise((resolve, reject) =>
  cam[method](...args, (err, result) => (err ? reject(err) : resolve(result))));
// The answer's XML as well, for what the client does not parse.
const callForXml = (cam, method, ...args) => new Promise((resolve, reject) =>
  cam[method](...args, (err, result, xml) => (err ? reject(err) : resolve({ result, xml }))));

function post(target, body, headers = {}) {
  return new Promise((resolve, reject) => {
    const request = http.request({ host: '127.0.0.1', port: ports.onvif, path: target, method: 'POST',
      headers: { 'Content-Type': 'application/soap+xml', ...headers } }, response => {
      let text = '';
      response.on('data', d => { text += d; });
      response.on('end', () => resolve({ status: response.statusCode, text }));
    });
    request.on('error', reject);
    request.end(body);
  });
}

function get(url, auth) {
  return new Promise((resolve, reject) => {
    http.get(url, { auth }, response => {
      const parts = [];
      response.on('data', d => parts.push(d));
      response.on('end', () => resolve({ status: response.statusCode, type: response.headers['content-type'],
        body: Buffer.concat(parts) }));
    }).on('error', reject);
  });
}

const envelope = body => '<s:Envelope xmlns:s="http://www.w3.org/2003/05/soap-envelope"><s:Body>' + body +
  '</s:Body></s:Envelope>';

describe('the demo cameras through an ONVIF client', () => {
  let host;
  let found;
  let cam;
  const state = path.join(out, 'cameras.json');

  before(async () => {
    fs.rmSync(state, { force: true });
    host = startHost('demo', path.join(scenarios, '../../../host/demo/demo.scenario'), state);
    found = await discover(['466', '467']);
    ({ cam } = await camera('466', { username: user, password }));
  });
  after(async () => {
    assert.equal(await host.stop(), 0);
  });

  it('discovers both cameras, each with its own endpoint and the video transmitter type', () => {
    assert.deepEqual(Object.keys(found).sort(), ['466', '467']);
    const endpoints = Object.values(found).map(m => m.endpointReference.address);
    assert.notEqual(endpoints[0], endpoints[1]);
    for (const m of Object.values(found)) {
      assert.match(m.endpointReference.address, /^urn:uuid:[0-9a-f-]{36}$/);
      assert.match(m.types, /NetworkVideoTransmitter/);
      assert.match(m.scopes, /onvif:\/\/www\.onvif\.org\/name\/camera%2046[67]/);
      assert.match(m.scopes, /onvif:\/\/www\.onvif\.org\/hardware\//);
    }
    // The reference is the one kept with the camera's stored record.
    const stored = JSON.parse(fs.readFileSync(state)).cameras.find(c => c.uid === '466');
    assert.equal(found['466'].endpointReference.address, `urn:uuid:${stored.endpoint}`);
  });

  // The onboarding calls answer anyone, so a client without the right
  // credentials connects, lists no profile and is refused what it asks next.
  async function refusal(id, credentials, from) {
    const { cam: refused, err } = await camera(id, credentials, from);
    if (err)
      return err;
    assert.equal(refused.profiles.length, 0, JSON.stringify(credentials));
    return call(refused, 'getDeviceInformation').then(() => null, e => e);
  }

  it('refuses a client without credentials or with a wrong password', async () => {
    for (const credentials of [{}, { username: user, password: 'wrong' }, { username: 'root', password }]) {
      const err = await refusal('466', credentials, '127.0.0.2');
      assert.ok(err, JSON.stringify(credentials));
      assert.match(String(err.message), /not authorized|authentication failed/i);
    }
  });

  it('accepts HTTP digest authentication from a client that sends no token', async () => {
    const { cam: digest, err } = await camera('467', { username: user, password, useWSSecurity: false });
    assert.ifError(err);
    assert.equal((await call(digest, 'getDeviceInformation')).serialNumber, 'SN467');
    const wrong = await refusal('467', { username: user, password: 'wrong', useWSSecurity: false }, '127.0.0.3');
    assert.match(String(wrong && wrong.message), /authentication failed|not authorized/i);
  });

  it('shows each camera with its own serial number, hardware id and hardware address', async () => {
    const seen = { serial: new Set(), hardware: new Set(), mac: new Set() };
    for (const id of ['466', '467']) {
      const { cam: each, err } = await camera(id, { username: user, password });
      assert.ifError(err);
      const info = await call(each, 'getDeviceInformation');
      const answer = await post(`/onvif/${id}/device_service`, each._envelopeHeader() +
        '<GetNetworkInterfaces xmlns="http://www.onvif.org/ver10/device/wsdl"/>' + each._envelopeFooter());
      assert.equal(answer.status, 200, answer.text);
      const mac = /<tt:HwAddress>([^<]+)<\/tt:HwAddress>/.exec(answer.text);
      assert.ok(mac, answer.text);
      // Locally administered, unicast.
      assert.equal(parseInt(mac[1].slice(0, 2), 16) & 3, 2, mac[1]);
      seen.serial.add(info.serialNumber);
      seen.hardware.add(info.hardwareId);
      seen.mac.add(mac[1]);
    }
    assert.equal(seen.serial.size, 2);
    assert.equal(seen.hardware.size, 2, [...seen.hardware].join(' '));
    assert.equal(seen.mac.size, 2);
  });

  it('gives the device information of the camera\'s advanced parameters', async () => {
    const info = await call(cam, 'getDeviceInformation');
    assert.equal(info.manufacturer, 'Emulated Devices');
    assert.equal(info.serialNumber, 'SN466');
    assert.ok(info.model && info.model !== 'unknown');
    assert.ok(info.firmwareVersion && info.hardwareId);
  });

  it('lists one H.264 profile per encoder, and the stream plays at the profile\'s resolution', async () => {
    assert.equal(cam.profiles.length, 2);
    for (const [n, profile] of cam.profiles.entries()) {
      const encoder = profile.videoEncoderConfiguration;
      assert.equal(encoder.encoding, 'H264');
      assert.ok(encoder.resolution.width > 0 && encoder.resolution.height > 0);
      const stream = await call(cam, 'getStreamUri', { protocol: 'RTSP', profileToken: profile.$.token });
      assert.equal(stream.uri, `rtsp://127.0.0.1:${ports.rtsp}/466/${n}`);
      if (!ffprobe)
        continue;
      const url = stream.uri.replace('rtsp://', `rtsp://${encodeURIComponent(user)}:${encodeURIComponent(password)}@`);
      const probed = await new Promise((resolve, reject) => execFile(ffprobe, ['-v', 'error', '-rtsp_transport', 'tcp',
        '-select_streams', 'v:0', '-show_entries', 'stream=codec_name,width,height', '-of', 'json', url],
      { timeout: 30000 }, (err, stdout, stderr) => (err ? reject(new Error(stderr || err.message)) : resolve(stdout))));
      const video = JSON.parse(probed).streams[0];
      assert.equal(video.codec_name, 'h264');
      assert.equal(video.width, Number(encoder.resolution.width));
      assert.equal(video.height, Number(encoder.resolution.height));
    }
  });

  it('finds the replay service and replays encoder 0\'s recording at the address it gives', async () => {
    assert.equal(cam.uri.replay.href, `http://127.0.0.1:${ports.onvif}/onvif/466/replay_service`);
    assert.equal(cam.uri.search.href, `http://127.0.0.1:${ports.onvif}/onvif/466/search_service`);
    const uri = await call(cam, 'getReplayUri', { protocol: 'RTSP', recordingToken: 'recording_0' });
    assert.equal(uri, `rtsp://127.0.0.1:${ports.rtsp}/replay/466/0`);
    await assert.rejects(call(cam, 'getReplayUri', { recordingToken: 'recording_9' }), /no such recording/);
    if (!ffprobe)
      return;
    const url = uri.replace('rtsp://', `rtsp://${encodeURIComponent(user)}:${encodeURIComponent(password)}@`);
    const probed = await new Promise((resolve, reject) => execFile(ffprobe, ['-v', 'error', '-rtsp_transport', 'tcp',
      '-select_streams', 'v:0', '-show_entries', 'stream=codec_name', '-of', 'json', url],
    { timeout: 30000 }, (err, stdout, stderr) => (err ? reject(new Error(stderr || err.message)) : resolve(stdout))));
    assert.equal(JSON.parse(probed).streams[0].codec_name, 'h264');
  });

  it('gives a snapshot address that serves a JPEG', async () => {
    const snapshot = await call(cam, 'getSnapshotUri', { profileToken: 'profile_0' });
    assert.equal(snapshot.uri, `http://127.0.0.1:${ports.http}/api/cameras/466/encoders/0/snapshot.jpg`);
    let picture;
    for (let i = 0; i < 20; ++i) {
      picture = await get(snapshot.uri, `${user}:${password}`);
      if (picture.status === 200)
        break;
      await new Promise(r => setTimeout(r, 500)); // no keyframe yet
    }
    assert.equal(picture.status, 200);
    assert.equal(picture.type, 'image/jpeg');
    assert.deepEqual([...picture.body.subarray(0, 3)], [0xff, 0xd8, 0xff]);
  });

  it('subscribes by pull point twice at once, pulls the signal state, renews and unsubscribes', async () => {
    const { xml: properties } = await callForXml(cam, 'getEventProperties');
    assert.match(properties, /<tns1:VideoSource><SignalLoss wstop:topic="true"><tt:MessageDescription IsProperty="true">/);
    const capabilities = await call(cam, 'getEventServiceCapabilities');
    assert.equal(String(capabilities.WSPullPointSupport), 'true');
    // Each client holds one subscription: a second client for the second.
    const { cam: other, err } = await camera('466', { username: user, password });
    assert.ifError(err);
    for (const c of [cam, other]) {
      const subscription = await call(c, 'createPullPointSubscription');
      assert.match(subscription.subscriptionReference.address.href,
        /^http:\/\/127\.0\.0\.1:8000\/onvif\/466\/event_service\/[0-9a-f]{32}$/);
      assert.ok(subscription.terminationTime > subscription.currentTime);
    }
    assert.notEqual(cam.events.subscription.subscriptionReference.address.href,
      other.events.subscription.subscriptionReference.address.href);
    for (const c of [cam, other]) {
      const { xml } = await callForXml(c, 'pullMessages', {});
      assert.match(xml, /<wsnt:Topic [^>]*>tns1:VideoSource\/SignalLoss<\/wsnt:Topic>/);
      assert.match(xml, /<tt:Message UtcTime="[^"]+Z" PropertyOperation="Initialized">/);
      assert.match(xml, /<tt:SimpleItem Name="Source" Value="video_source"\/>/);
      assert.match(xml, /<tt:SimpleItem Name="State" Value="false"\/>/);
      const renewed = await call(c, 'renew', {});
      assert.ok(renewed.terminationTime > renewed.currentTime);
      await call(c, 'unsubscribe');
    }
  });

  it('refuses a replayed token', async () => {
    const body = cam._envelopeHeader() + '<GetScopes xmlns="http://www.onvif.org/ver10/device/wsdl"/>' +
      cam._envelopeFooter();
    assert.equal((await post('/onvif/466/device_service', body)).status, 200);
    const again = await post('/onvif/466/device_service', body);
    assert.equal(again.status, 400);
    assert.match(again.text, /ter:NotAuthorized/);
    assert.match(again.text, /nonce was used already/);
  });

  it('answers every malformed request with a SOAP fault', async () => {
    const token = () => cam._envelopeHeader();
    const cases = [
      { what: 'not XML', target: '/onvif/466/device_service', body: 'GetDeviceInformation', status: 400,
        code: 'ter:InvalidArgs' },
      { what: 'unclosed XML', target: '/onvif/466/device_service', body: '<s:Envelope xmlns:s="x"><s:Body>',
        status: 400, code: 'ter:InvalidArgs' },
      { what: 'SOAP 1.1', target: '/onvif/466/device_service',
        body: '<e:Envelope xmlns:e="http://schemas.xmlsoap.org/soap/envelope/"><e:Body/></e:Envelope>', status: 400,
        code: 'ter:InvalidArgs' },
      { what: 'an empty body', target: '/onvif/466/device_service', body: envelope(''), status: 400,
        code: 'ter:InvalidArgs' },
      { what: 'no token', target: '/onvif/466/device_service',
        body: envelope('<GetDeviceInformation xmlns="http://www.onvif.org/ver10/device/wsdl"/>'), status: 401,
        code: 'ter:NotAuthorized' },
      { what: 'an unknown operation', target: '/onvif/466/device_service',
        body: () => token() + '<Reboot xmlns="http://www.onvif.org/ver10/device/wsdl"/>' + cam._envelopeFooter(),
        status: 500, code: 'ter:ActionNotSupported' },
      { what: 'a media operation at the device service', target: '/onvif/466/device_service',
        body: () => token() + '<GetProfiles xmlns="http://www.onvif.org/ver10/media/wsdl"/>' + cam._envelopeFooter(),
        status: 500, code: 'ter:ActionNotSupported' },
      { what: 'an unknown profile', target: '/onvif/466/media_service',
        body: () => token() + '<GetStreamUri xmlns="http://www.onvif.org/ver10/media/wsdl"><ProfileToken>x' +
          '</ProfileToken></GetStreamUri>' + cam._envelopeFooter(), status: 400, code: 'ter:InvalidArgVal' },
      { what: 'a multicast stream', target: '/onvif/466/media_service',
        body: () => token() + '<GetStreamUri xmlns="http://www.onvif.org/ver10/media/wsdl"><StreamSetup>' +
          '<Stream xmlns="http://www.onvif.org/ver10/schema">RTP-Multicast</Stream><Transport ' +
          'xmlns="http://www.onvif.org/ver10/schema"><Protocol>UDP</Protocol></Transport></StreamSetup>' +
          '<ProfileToken>profile_0</ProfileToken></GetStreamUri>' + cam._envelopeFooter(), status: 400,
        code: 'ter:InvalidArgVal' },
      { what: 'an unknown camera', target: '/onvif/999/device_service',
        body: () => token() + '<GetScopes xmlns="http://www.onvif.org/ver10/device/wsdl"/>' + cam._envelopeFooter(),
        status: 400, code: 'ter:InvalidArgVal' },
      { what: 'an unknown service', target: '/onvif/466/ptz_service', body: envelope(''), status: 404,
        code: 'ter:InvalidArgVal' },
      { what: 'a body over the size limit', target: '/onvif/466/device_service',
        body: envelope('<GetScopes xmlns="http://www.onvif.org/ver10/device/wsdl"/>' + ' '.repeat(70 * 1024)),
        status: 413, code: 'ter:InvalidArgs' },
    ];
    for (const c of cases) {
      const answer = await post(c.target, typeof c.body === 'function' ? c.body() : c.body);
      assert.equal(answer.status, c.status, c.what);
      assert.match(answer.text, /<s:Fault>/, c.what);
      assert.ok(answer.text.includes(`<s:Value>${c.code}</s:Value>`), `${c.what}: ${answer.text}`);
    }
    // None of them changed what the camera offers.
    assert.equal((await call(cam, 'getProfiles')).length, 2);
  });

  it('answers the onboarding calls without credentials, as clients need them first', async () => {
    const device = 'xmlns="http://www.onvif.org/ver10/device/wsdl"';
    const calls = [
      ['device_service', `<GetSystemDateAndTime ${device}/>`, /<tt:UTCDateTime>/],
      ['device_service', `<GetCapabilities ${device}><Category>All</Category></GetCapabilities>`,
        /<tt:RTP_RTSP_TCP>true<\/tt:RTP_RTSP_TCP>/],
      ['device_service', `<GetServices ${device}><IncludeCapability>true</IncludeCapability></GetServices>`,
        /RTP_RTSP_TCP="true"/],
      ['device_service', `<GetServiceCapabilities ${device}/>`, /<tds:GetServiceCapabilitiesResponse>/],
      ['device_service', `<GetWsdlUrl ${device}/>`, /<tds:WsdlUrl>/],
      ['device_service', `<GetHostname ${device}/>`, /<tds:HostnameInformation>/],
      ['device_service', `<GetEndpointReference ${device}/>`, /<tds:GUID>urn:uuid:/],
      ['media_service', '<GetServiceCapabilities xmlns="http://www.onvif.org/ver10/media/wsdl"/>',
        /<trt:StreamingCapabilities [^>]*RTP_RTSP_TCP="true"/],
      ['media2_service', '<GetServiceCapabilities xmlns="http://www.onvif.org/ver20/media/wsdl"/>',
        /<tr2:StreamingCapabilities [^>]*RTSPStreaming="true"/],
    ];
    for (const [service, body, holds] of calls) {
      const answer = await post(`/onvif/466/${service}`, envelope(body));
      assert.equal(answer.status, 200, `${body}: ${answer.text}`);
      assert.match(answer.text, holds, body);
    }
    const closed = await post('/onvif/466/device_service', envelope(`<GetDeviceInformation ${device}/>`));
    assert.equal(closed.status, 401);
  });

  it('offers the encoder\'s options, makes and deletes a profile, and sets the on-screen text', async () => {
    // Media2's form when the client found that service, else the first version's.
    const options = await call(cam, 'getVideoEncoderConfigurationOptions', { configurationToken: 'encoder_0' });
    const h264 = options.H264 || options.h264;
    const sizes = [].concat((h264 || options).resolutionsAvailable);
    assert.ok(sizes.length >= 1 && Number(sizes[0].width) > 0, JSON.stringify(options));
    if (h264) {
      assert.equal(Number(h264.frameRateRange.min), 1);
      assert.ok(Number(h264.frameRateRange.max) >= 25);
    } else {
      assert.match(options.$.FrameRatesSupported, /(^| )25( |$)/);
      assert.equal(options.$.ProfilesSupported, 'High');
      assert.ok(Number(options.bitrateRange.max) > Number(options.bitrateRange.min));
    }

    const made = await call(cam, 'createProfile', { name: 'VMS', token: 'vms_1' });
    assert.equal(made.$.token, 'vms_1');
    assert.equal((await call(cam, 'getProfiles')).length, 3);
    await assert.rejects(call(cam, 'deleteProfile', 'profile_0'), /DeletionOfFixedProfile|fixed profile/);
    await call(cam, 'deleteProfile', 'vms_1');
    assert.equal((await call(cam, 'getProfiles')).length, 2);

    await call(cam, 'setOSD', { OSDToken: 'osd_text', position: 'UpperRight', plaintext: 'Gate 3' });
    const shown = (await call(cam, 'getOSDs')).getOSDsResponse.OSDs;
    const text = shown.find(o => o.$.token === 'osd_text');
    assert.ok(text, JSON.stringify(shown));
    assert.equal(text.textString.plainText, 'Gate 3');
    assert.equal(text.position.type, 'UpperRight');
  });
});

describe('a camera that comes on the air late', () => {
  it('is announced with Hello while the services run, and both say Bye at the end', async () => {
    const socket = dgram.createSocket({ type: 'udp4', reuseAddr: true });
    const messages = [];
    socket.on('message', m => messages.push(m.toString()));
    await new Promise(resolve => socket.bind(3702, '239.255.255.250', resolve));
    socket.addMembership('239.255.255.250', '127.0.0.1');
    const started = Date.now();
    const host = startHost('late', path.join(scenarios, 'late-camera.scenario'), path.join(out, 'late.json'));
    const helloOf = id => messages.find(m => m.includes('<d:Hello>') && m.includes(`/onvif/${id}/device_service`));
    const deadline = Date.now() + 60000;
    while (!helloOf('467') && Date.now() < deadline)
      await new Promise(r => setTimeout(r, 200));
    const lateAfter = (Date.now() - started) / 1000;
    assert.ok(helloOf('466'), 'Hello for 466');
    assert.ok(helloOf('467'), 'Hello for 467');
    assert.ok(messages.indexOf(helloOf('466')) < messages.indexOf(helloOf('467')));
    assert.ok(lateAfter >= 4, `467 announced after ${lateAfter} s, before it was on the air`);
    // A client learns of it without probing: the Hello names its service.
    assert.match(helloOf('467'), /<d:XAddrs>http:\/\/127\.0\.0\.1:8000\/onvif\/467\/device_service<\/d:XAddrs>/);
    assert.equal(await host.stop(), 0);
    await new Promise(r => setTimeout(r, 300));
    socket.close();
    const byes = messages.filter(m => m.includes('<d:Bye>'));
    assert.equal(byes.length, 2, byes.join('\n'));
    const endpoint = m => /<a:Address>(urn:uuid:[^<]+)<\/a:Address>/.exec(m)[1];
    assert.deepEqual(byes.map(endpoint).sort(), [endpoint(helloOf('466')), endpoint(helloOf('467'))].sort());
  });
});

describe('a camera whose signal fades and comes back', () => {
  it('tells a pull-point subscriber the signal loss and its end', async () => {
    const host = startHost('fade', path.join(scenarios, '../data/signal-fade.scenario'), path.join(out, 'fade.json'));
    try {
      await discover(['466']);
      const { cam, err } = await camera('466', { username: user, password });
      assert.ifError(err);
      await call(cam, 'createPullPointSubscription');
      // States from the first present one on: present, lost, present again.
      const states = [];
      const deadline = Date.now() + 150000;
      const loss = /<wsnt:Topic [^>]*>tns1:VideoSource\/SignalLoss<\/wsnt:Topic>.*?Name="State" Value="(true|false)"/g;
      while (states.length < 3 && Date.now() < deadline) {
        const { xml } = await callForXml(cam, 'pullMessages', {});
        for (const [, state] of xml.matchAll(loss)) {
          if (states.length ? states[states.length - 1] !== state : state === 'false')
            states.push(state);
        }
      }
      assert.deepEqual(states.slice(0, 3), ['false', 'true', 'false']);
      await call(cam, 'unsubscribe');
    } finally {
      assert.equal(await host.stop(), 0);
    }
  });
});
