'use strict';
// The cameras' link health: a live tile whose stream has stopped says so on
// its picture, per camera a chart of strength, quality, frame rate and drop
// marks over the last hour or day with the episodes marked on it (plain SVG),
// and the link events, newest first, filtered by camera and kind.

const HEALTH_KINDS = ['offline', 'signal_lost', 'signal_weak', 'lossy_link', 'moved', 'receiver_gone',
  'recording_paused', 'settings_changed'];
const HEALTH_COLOURS = {
  offline: '#b00020', signal_lost: '#d84315', signal_weak: '#f9a825', lossy_link: '#8e24aa', moved: '#1565c0',
  receiver_gone: '#4e342e', recording_paused: '#546e7a', settings_changed: '#2e7d32',
};
// A tile whose encoder delivered nothing for this long shows that it stopped.
const HEALTH_STALE_MS = 3000;
const SVG_NS = 'http://www.w3.org/2000/svg';
const CHART = { width: 640, band: 46, gap: 8, left: 64, right: 8, top: 6, axis: 18 };

const healthCharts = new Map(); // camera -> { svg, span }

function svgNode(tag, attributes = {}, text = null) {
  const node = document.createElementNS(SVG_NS, tag);
  for (const [name, value] of Object.entries(attributes)) node.setAttribute(name, String(value));
  if (text !== null) node.textContent = text;
  return node;
}

function clockText(ms) {
  const d = new Date(ms);
  return [d.getHours(), d.getMinutes(), d.getSeconds()].map((n) => String(n).padStart(2, '0')).join(':');
}

async function fetchJson(url) {
  const response = await fetch(url, { cache: 'no-store' });
  if (!response.ok) throw new Error('HTTP ' + response.status);
  return response.json();
}

// The tiles: a stopped stream says since when, on its picture.
function markStaleTiles(summary) {
  const cameras = new Map(summary.cameras.map((camera) => [camera.id, camera]));
  for (const video of document.querySelectorAll('#snapshots video[data-camera]')) {
    const figure = video.closest('figure');
    const camera = cameras.get(video.dataset.camera);
    if (!camera) continue;
    const last = camera.lastFrameMs[Number(video.dataset.encoder)];
    // A camera that has just appeared is given the same time for its first
    // frame.
    const since = last === null ? camera.watchedSinceMs : last;
    const stale = since !== null && summary.nowMs - since > HEALTH_STALE_MS;
    let banner = figure.querySelector('.no-signal');
    if (!banner) {
      banner = document.createElement('div');
      banner.className = 'no-signal';
      figure.prepend(banner);
    }
    banner.textContent = last ? 'no signal since ' + clockText(last) : 'no signal yet';
    figure.classList.toggle('stale', stale);
    const state = figure.querySelector('.live-state');
    if (stale && state) state.textContent = '(no signal)';
    else if (state && state.textContent === '(no signal)')
      state.textContent = video.dataset.live === 'playing' ? '(live)' : '(stills)';
  }
}

// The episodes of a camera from its events: each end with its start, and
// each begin not yet ended, up to now.
function episodesOf(events, nowMs) {
  const episodes = [];
  const ended = new Set();
  for (const event of events) {
    const key = event.kind + ' ' + event.start;
    if (event.phase === 'end') {
      ended.add(key);
      episodes.push({ kind: event.kind, from: Date.parse(event.start), to: Date.parse(event.end), cause: event.cause });
    } else if (!ended.has(key)) {
      episodes.push({ kind: event.kind, from: Date.parse(event.start), to: nowMs, cause: event.cause, open: true });
    }
  }
  return episodes;
}

// One band of the chart: a series over time, scaled to its own maximum.
function drawBand(svg, row, label, points, x, value, range, max) {
  const top = CHART.top + row * (CHART.band + CHART.gap);
  const y = (v) => top + CHART.band - (Math.min(v, max) / max) * CHART.band;
  svg.append(svgNode('rect', { x: CHART.left, y: top, width: CHART.width - CHART.left - CHART.right,
    height: CHART.band, class: 'band' }));
  svg.append(svgNode('text', { x: 4, y: top + 14, class: 'label' }, label));
  svg.append(svgNode('text', { x: 4, y: top + CHART.band - 2, class: 'scale' }, '0–' + max));
  let line = '';
  let end = null;
  for (const p of points) {
    const v = value(p);
    if (v === null || v === undefined) continue;
    if (range) {
      const [low, , high] = range(p);
      const width = Math.max(1.5, x(p.t + p.minutes * 60000) - x(p.t));
      svg.append(svgNode('rect', { x: x(p.t), y: y(high), width, height: Math.max(1, y(low) - y(high)),
        class: 'spread' }));
    }
    // A step per bucket, so that a lone minute shows as well as a day.
    const left = x(p.t).toFixed(1);
    const right = x(p.t + p.minutes * 60000).toFixed(1);
    // A gap in the history stays a gap.
    line += (p.t === end ? ' L' : ' M') + left + ' ' + y(v).toFixed(1) + ' L' + right + ' ' + y(v).toFixed(1);
    end = p.t + p.minutes * 60000;
  }
  if (line) svg.append(svgNode('path', { d: line.trim(), class: 'series series-' + row }));
}

function drawChart(chart, history, events) {
  const svg = chart.svg;
  svg.replaceChildren();
  const rows = 4;
  const height = CHART.top + rows * (CHART.band + CHART.gap) + CHART.axis;
  svg.setAttribute('viewBox', '0 0 ' + CHART.width + ' ' + height);
  const from = history.fromMs;
  const to = history.toMs;
  const x = (t) => CHART.left + ((t - from) / (to - from)) * (CHART.width - CHART.left - CHART.right);
  const points = history.points;
  const maxFps = Math.max(30, ...points.map((p) => Math.ceil(p.fps)));
  const maxDrops = Math.max(10, ...points.map((p) => p.drops));
  drawBand(svg, 0, 'strength', points, x, (p) => p.strength && p.strength[1], (p) => p.strength, 100);
  drawBand(svg, 1, 'quality', points, x, (p) => p.quality && p.quality[1], (p) => p.quality, 100);
  drawBand(svg, 2, 'frames/s', points, x, (p) => p.fps, null, maxFps);
  drawBand(svg, 3, 'drop marks', points, x, (p) => p.drops, null, maxDrops);
  const bottom = CHART.top + rows * (CHART.band + CHART.gap) - CHART.gap;
  for (const episode of episodesOf(events, to)) {
    if (episode.to < from) continue;
    const left = x(Math.max(episode.from, from));
    const mark = svgNode('rect', { x: left, y: CHART.top, width: Math.max(2, x(episode.to) - left),
      height: bottom - CHART.top, class: 'episode', fill: HEALTH_COLOURS[episode.kind] || '#000',
      'data-kind': episode.kind });
    mark.append(svgNode('title', {}, episode.kind + ': ' + episode.cause));
    svg.append(mark);
  }
  for (let i = 0; i <= 4; i++) {
    const t = from + ((to - from) * i) / 4;
    svg.append(svgNode('text', { x: x(t), y: height - 4, class: 'tick', 'text-anchor': i === 0 ? 'start'
      : i === 4 ? 'end' : 'middle' }, clockText(t).slice(0, 5)));
  }
}

async function refreshChart(camera) {
  const chart = healthCharts.get(camera);
  // Only the latest request draws: a slower answer for a span left since
  // must not replace it.
  const request = (chart.requests = (chart.requests || 0) + 1);
  try {
    const path = '/api/cameras/' + encodeURIComponent(camera) + '/link?span=' + chart.span;
    const [history, answer] = await Promise.all([fetchJson(path),
      fetchJson('/api/events?limit=500&camera=' + encodeURIComponent(camera))]);
    if (request !== chart.requests) return;
    drawChart(chart, history, answer.events);
    chart.svg.dataset.span = history.span;
    chart.block.dataset.points = String(history.points.length);
  } catch (error) {
    chart.block.dataset.error = error.message;
  }
}

function addChart(camera) {
  const svg = svgNode('svg', { class: 'link-chart', 'data-camera': camera, role: 'img' });
  const block = element('div', { class: 'link', 'data-camera': camera }, element('h3', { text: 'camera ' + camera }));
  const chart = { svg, span: 'hour', block };
  for (const [span, text] of [['hour', 'last hour'], ['day', 'last 24 h']]) {
    const button = element('button', { type: 'button', 'data-span': span, text });
    button.addEventListener('click', () => {
      chart.span = span;
      for (const other of block.querySelectorAll('button')) other.classList.toggle('chosen', other === button);
      refreshChart(camera);
    });
    if (span === chart.span) button.classList.add('chosen');
    block.append(button);
  }
  block.append(svg);
  document.getElementById('link-charts').append(block);
  healthCharts.set(camera, chart);
  refreshChart(camera);
}

function fillFilter(select, values) {
  const known = new Set([...select.options].map((option) => option.value));
  for (const value of values)
    if (!known.has(value)) select.append(element('option', { value, text: value }));
}

async function refreshEvents() {
  const camera = document.getElementById('events-camera').value;
  const kind = document.getElementById('events-kind').value;
  const query = new URLSearchParams({ limit: '200' });
  if (camera) query.set('camera', camera);
  if (kind) query.set('kind', kind);
  try {
    const answer = await fetchJson('/api/events?' + query);
    const rows = answer.events.map((event) => {
      const row = element('tr', { 'data-camera': event.camera, 'data-kind': event.kind, 'data-phase': event.phase });
      const when = event.phase === 'end' ? event.end : event.start;
      const cells = [new Date(Date.parse(when)).toLocaleString(), event.camera, event.kind, event.phase, event.cause,
        event.seconds === undefined ? '' : event.seconds.toFixed(1) + ' s'];
      cells.forEach((text) => row.append(element('td', { text })));
      return row;
    });
    if (rows.length === 0)
      rows.push(element('tr', { class: 'empty' }, element('td', { colspan: '6', text: 'no event' })));
    document.getElementById('events').replaceChildren(...rows);
  } catch (error) {
    /* the camera table's status line tells that qvhost does not answer */
  }
}

async function refreshHealth() {
  try {
    const summary = await fetchJson('/api/health');
    markStaleTiles(summary);
    for (const camera of summary.cameras)
      if (!healthCharts.has(camera.id)) addChart(camera.id);
    fillFilter(document.getElementById('events-camera'), summary.cameras.map((camera) => camera.id));
  } catch (error) {
    /* as above */
  }
}

document.addEventListener('DOMContentLoaded', () => {
  fillFilter(document.getElementById('events-kind'), HEALTH_KINDS);
  for (const id of ['events-camera', 'events-kind'])
    document.getElementById(id).addEventListener('change', refreshEvents);
  refreshHealth();
  refreshEvents();
  setInterval(refreshHealth, 1000);
  setInterval(refreshEvents, 2000);
  setInterval(() => { for (const camera of healthCharts.keys()) refreshChart(camera); }, 10000);
});
