'use strict';
// The console's page: the camera table polled every second, live video of
// every encoder (LivePlayer) with a snapshot every few seconds as the
// fallback, and a settings form per camera built from the camera's parameter
// description.

const token = document.querySelector('meta[name="console-token"]').content;
const statusLine = document.getElementById('status');
const tableBody = document.getElementById('cameras');
const snapshotArea = document.getElementById('snapshots');
const settingsArea = document.getElementById('settings');

// Cameras seen so far: id -> { images, form }.
const shown = new Map();
let pictureRound = 0;

function element(tag, attributes = {}, ...children) {
  const node = document.createElement(tag);
  for (const [name, value] of Object.entries(attributes)) {
    if (name === 'text') node.textContent = value;
    else node.setAttribute(name, value);
  }
  for (const child of children) node.append(child);
  return node;
}

function shownText(value) {
  return value === null || value === undefined ? '-' : String(value);
}

function cameraPath(id) {
  return '/api/cameras/' + encodeURIComponent(id);
}

function signalText(present) {
  return present === 'true' ? 'yes' : present === 'false' ? 'no' : shownText(present);
}

function drawTable(cameras) {
  const rows = [];
  for (const camera of cameras) {
    for (const encoder of camera.encoders) {
      const first = encoder.encoder === 0;
      const cells = [
        first ? camera.id : '',
        first ? shownText(camera.receiver) : '',
        first ? shownText(camera.channel) : '',
        first ? signalText(camera.present) : '',
        first ? shownText(camera.strength) : '',
        first ? shownText(camera.quality) : '',
        String(encoder.encoder),
        encoder.framesPerSecond.toFixed(1),
        encoder.kbitPerSecond.toFixed(0),
        String(encoder.frames),
        String(encoder.drops),
        encoder.firstFrameSeconds === null ? '-' : encoder.firstFrameSeconds.toFixed(1) + ' s',
      ];
      const names = ['camera', 'receiver', 'channel', 'signal', 'strength', 'quality', 'encoder', 'fps', 'kbps',
        'frames', 'drops', 'first'];
      const row = element('tr', { 'data-camera': camera.id, 'data-encoder': String(encoder.encoder) });
      cells.forEach((text, i) => row.append(element('td', { class: names[i], text })));
      // The camera's own figures stay readable on every row for scripts.
      row.dataset.channel = shownText(camera.channel);
      rows.push(row);
    }
  }
  if (rows.length === 0)
    rows.push(element('tr', { class: 'empty' }, element('td', { colspan: '12', text: 'no camera yet' })));
  tableBody.replaceChildren(...rows);
}

const stillsOnly = document.getElementById('stills-only');

function addCamera(camera) {
  const images = camera.encoders.map((encoder) => {
    const base = cameraPath(camera.id) + '/encoders/' + encoder.encoder;
    const image = element('img', { alt: 'no picture yet', 'data-camera': camera.id,
      'data-encoder': String(encoder.encoder) });
    image.dataset.base = base + '/snapshot.jpg';
    // Muted, so that the browser lets it play without a click.
    const video = element('video', { 'data-camera': camera.id, 'data-encoder': String(encoder.encoder) });
    video.muted = true;
    video.autoplay = true;
    video.playsInline = true;
    const liveState = element('span', { class: 'live-state' });
    const figure = element('figure', {}, video, image,
      element('figcaption', { text: 'camera ' + camera.id + ', encoder ' + encoder.encoder + ' ' }, liveState));
    snapshotArea.append(figure);
    const showLive = () => figure.classList.toggle('live', video.dataset.live === 'playing' && !stillsOnly.checked);
    stillsOnly.addEventListener('change', showLive);
    video.player = new LivePlayer(video, base + '/live.mp4', (live, message) => {
      liveState.textContent = live ? '(live)' : '(stills: ' + message + ')';
      showLive();
    });
    return image;
  });
  const form = element('form', { class: 'camera', 'data-camera': camera.id });
  settingsArea.append(form);
  shown.set(camera.id, { images, form });
  buildForm(camera.id, form);
  refreshPictures(images);
}

async function refreshTable() {
  try {
    const response = await fetch('/api/cameras', { cache: 'no-store' });
    if (!response.ok) throw new Error('HTTP ' + response.status);
    const data = await response.json();
    drawTable(data.cameras);
    for (const camera of data.cameras)
      if (!shown.has(camera.id)) addCamera(camera);
    statusLine.textContent = data.cameras.length + ' camera(s), ' + data.elapsedSeconds.toFixed(0) + ' s';
    statusLine.classList.remove('failed');
  } catch (error) {
    statusLine.textContent = 'no answer from qvhost (' + error.message + ')';
    statusLine.classList.add('failed');
  }
}

// The stills are the fallback: refreshed while their video does not play,
// and until they have a first picture.
function refreshPictures(images) {
  pictureRound += 1;
  for (const image of images)
    if (!image.closest('figure').classList.contains('live') || image.naturalWidth === 0)
      image.src = image.dataset.base + '?n=' + pictureRound;
}

function control(param) {
  if (!param.readOnly && param.type === 'Enumeration') {
    const select = element('select', { name: param.id });
    for (const choice of param.choices) select.append(element('option', { value: choice, text: choice }));
    return select;
  }
  if (!param.readOnly && param.type === 'String')
    return element('input', { type: 'text', name: param.id, maxlength: String(param.maxLength) });
  return element('span', { class: 'value' });
}

function setMessage(node, text, ok) {
  node.textContent = text;
  node.classList.toggle('ok', ok);
  node.classList.toggle('error', !ok);
}

// Shows the values (or the camera's error) of every parameter; a field the
// user is editing keeps what the user typed.
function showValues(form, description) {
  for (const group of description.groups) {
    for (const param of group.params) {
      const row = form.querySelector('[data-param="' + CSS.escape(param.id) + '"]');
      if (!row) continue;
      const field = row.querySelector('select, input, .value');
      const message = row.querySelector('.message');
      if (field.matches('select, input')) {
        const untouched = field.dataset.current === undefined || field.value === field.dataset.current;
        if (param.value !== null && untouched && document.activeElement !== field) {
          field.value = param.value;
          field.dataset.current = param.value;
        }
      } else {
        field.textContent = shownText(param.value);
      }
      if (param.error) setMessage(message, param.error, false);
      else if (message.classList.contains('error') && !message.dataset.sticky) setMessage(message, '', true);
    }
  }
}

async function fetchDescription(id) {
  const response = await fetch(cameraPath(id) + '/params', { cache: 'no-store' });
  const body = await response.json();
  if (!response.ok) throw new Error(body.error || 'HTTP ' + response.status);
  return body;
}

async function buildForm(id, form) {
  form.append(element('h3', { text: 'camera ' + id }));
  let description;
  try {
    description = await fetchDescription(id);
  } catch (error) {
    form.append(element('p', { class: 'message error', text: error.message }));
    return;
  }
  for (const group of description.groups) {
    const fieldset = element('fieldset', { 'data-group': group.name }, element('legend', { text: group.name }));
    for (const param of group.params) {
      const label = element('label', { text: param.name });
      const field = control(param);
      field.id = 'p-' + id + '-' + param.id;
      label.htmlFor = field.id;
      fieldset.append(element('div', { class: 'param', 'data-param': param.id }, label, field,
        element('span', { class: 'message' })));
    }
    form.append(fieldset);
  }
  const result = element('span', { class: 'message result' });
  form.append(element('div', { class: 'actions' }, element('button', { type: 'submit', text: 'Apply' }), result));
  form.addEventListener('submit', (event) => {
    event.preventDefault();
    apply(id, form, result);
  });
  showValues(form, description);
  setInterval(async () => {
    try { showValues(form, await fetchDescription(id)); } catch (error) { /* shown by the table's status */ }
  }, 5000);
}

async function apply(id, form, result) {
  const body = new URLSearchParams({ token });
  for (const field of form.querySelectorAll('select, input'))
    if (field.value !== field.dataset.current) body.append(field.name, field.value);
  for (const message of form.querySelectorAll('.param .message')) {
    delete message.dataset.sticky;
    setMessage(message, '', true);
  }
  if ([...body.keys()].length === 1) {
    setMessage(result, 'nothing changed', true);
    return;
  }
  setMessage(result, 'sending…', true);
  let answer;
  try {
    const response = await fetch(cameraPath(id) + '/params', { method: 'POST', body });
    answer = await response.json();
  } catch (error) {
    setMessage(result, 'no answer from qvhost (' + error.message + ')', false);
    return;
  }
  for (const [param, outcome] of Object.entries(answer.results || {})) {
    const message = form.querySelector('[data-param="' + CSS.escape(param) + '"] .message');
    setMessage(message, outcome.message, outcome.ok);
    message.dataset.sticky = 'yes';
    if (outcome.ok) {
      const field = form.querySelector('[name="' + CSS.escape(param) + '"]');
      field.dataset.current = field.value;
    }
  }
  if (answer.param) {
    const message = form.querySelector('[data-param="' + CSS.escape(answer.param) + '"] .message');
    if (message) {
      setMessage(message, answer.error, false);
      message.dataset.sticky = 'yes';
    }
  }
  if (answer.error) setMessage(result, answer.error, false);
  else setMessage(result, answer.committed ? 'committed' : 'nothing to commit', true);
}

refreshTable();
setInterval(refreshTable, 1000);
setInterval(() => {
  for (const { images } of shown.values()) refreshPictures(images);
}, 3000);
