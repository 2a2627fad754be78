// qvhost run with the emulator's cameras and every ONVIF door open, as the
// client tests start it: its folder under QVHOST_OUT, its log there.
'use strict';
const { spawn } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');

const user = 'admin';
const password = 'pa:ss w<rd>';
const ports = { rtsp: 8554, http: 8080, onvif: 8000 };

function startHost(name, scenario, state, extra = []) {
  const folder = path.join(process.env.QVHOST_OUT, name);
  fs.rmSync(folder, { recursive: true, force: true });
  fs.mkdirSync(folder, { recursive: true });
  const auth = path.join(folder, 'auth');
  fs.writeFileSync(auth, `${user}:${password}\n`, { mode: 0o600 });
  const args = ['run', '--plugin', process.env.QVHOST_PLUGIN, '--out', folder, '--state', state,
    '--rtsp', String(ports.rtsp), '--http', String(ports.http), '--onvif', String(ports.onvif), '--auth', auth,
    ...extra];
  const child = spawn(process.env.QVHOST, args, { env: { ...process.env, IT930X_SIM_SCENARIO: scenario } });
  const log = fs.createWriteStream(path.join(folder, 'qvhost.log'));
  child.stdout.pipe(log);
  child.stderr.pipe(log);
  const exited = new Promise(resolve => child.on('exit', code => resolve(code)));
  return {
    async stop() {
      child.kill('SIGTERM');
      return exited;
    },
  };
}

module.exports = { user, password, ports, startHost };
