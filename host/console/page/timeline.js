'use strict';
// The recordings on a timeline per camera and encoder: the spans of the
// chosen window (the last day unless another is chosen) as bars, the gaps
// between them empty. A click plays from that moment in the page's video
// element (one MP4 from /get, moved on to the clicked time once loaded); a
// drag selects a stretch and offers it for download as one MP4. The
// camera's link episodes lie over its rows in health.js's colours (one not
// ended yet runs to now); a click on one plays from its start.

const TIMELINE_PLAY_SECONDS = 600;
const TIMELINE_MAX_SECONDS = 6 * 3600; // the most one /get gives
const TIMELINE_REFRESH_MS = 10000;
// A click this close to a span (a share of the track) plays from its edge.
const TIMELINE_SNAP = 0.01;

const timeline = { seconds: 86400, endMs: Date.now(), rows: new Map(), drag: null };

function timelineNode(tag, className, text) {
  const node = document.createElement(tag);
  if (className) node.className = className;
  if (text !== undefined) node.textContent = text;
  return node;
}

function timelineUtc(ms) {
  return new Date(ms).toISOString().replace('T', ' ').replace(/\.\d+Z$/, '');
}

function timelineBase(camera, encoder) {
  return '/api/recordings/' + encodeURIComponent(camera) + '/' + encoder;
}

function timelineSay(text) {
  document.getElementById('timeline-status').textContent = text;
}

// The time at a horizontal position of a row's track.
function timelineTimeAt(row, clientX) {
  const box = row.track.getBoundingClientRect();
  const share = Math.min(1, Math.max(0, (clientX - box.left) / box.width));
  return { ms: timeline.endMs - timeline.seconds * 1000 * (1 - share), share };
}

// The clicked time, or the nearest span's edge when the click is just
// beside one; null in a gap.
function timelineSnap(row, ms) {
  const near = TIMELINE_SNAP * timeline.seconds * 1000;
  let best = null;
  for (const span of row.spans) {
    const start = Date.parse(span.start), end = Date.parse(span.end);
    if (ms >= start && ms < end) return ms;
    const edge = ms < start ? start : end - 1000;
    if (Math.abs(edge - ms) <= near && (best === null || Math.abs(edge - ms) < Math.abs(best - ms))) best = edge;
  }
  return best;
}

async function timelinePlay(row, ms) {
  const at = timelineSnap(row, ms);
  if (at === null) {
    timelineSay('nothing recorded at ' + timelineUtc(ms) + ' UTC');
    return;
  }
  const url = timelineBase(row.camera, row.encoder) + '/get?start=' + new Date(at).toISOString() +
    '&duration=' + TIMELINE_PLAY_SECONDS;
  let offset = 0;
  try {
    // The file starts at the keyframe before the time: how far before.
    const head = await fetch(url, { method: 'HEAD', cache: 'no-store' });
    if (!head.ok) {
      timelineSay('nothing recorded at ' + timelineUtc(at) + ' UTC');
      return;
    }
    offset = Math.max(0, (at - Date.parse(head.headers.get('X-Recording-Start'))) / 1000);
  } catch (error) {
    timelineSay('the console does not answer');
    return;
  }
  const player = document.getElementById('player');
  player.dataset.from = new Date(at).toISOString();
  player.dataset.offset = String(offset);
  player.addEventListener('loadedmetadata', () => { player.currentTime = offset; }, { once: true });
  player.src = url;
  player.play().catch(() => { /* the controls stay for the user */ });
  timelineSay('playing camera ' + row.camera + ' encoder ' + row.encoder + ' from ' + timelineUtc(at) + ' UTC');
}

function timelineOffer(row, fromMs, toMs) {
  const link = document.getElementById('timeline-download');
  const seconds = Math.min((toMs - fromMs) / 1000, TIMELINE_MAX_SECONDS);
  link.href = timelineBase(row.camera, row.encoder) + '/get?start=' + new Date(fromMs).toISOString() +
    '&duration=' + seconds.toFixed(3) + '&download=1';
  link.textContent = 'Download ' + timelineUtc(fromMs) + ' to ' + timelineUtc(fromMs + seconds * 1000) +
    ' UTC of camera ' + row.camera + ' encoder ' + row.encoder + ' as one MP4';
  link.hidden = false;
}

function timelineDrawSelection(row, a, b) {
  const left = Math.min(a, b), right = Math.max(a, b);
  row.selection.style.left = (left * 100) + '%';
  row.selection.style.width = ((right - left) * 100) + '%';
  row.selection.hidden = false;
}

function timelineRow(camera, encoder) {
  const key = camera + '/' + encoder;
  if (timeline.rows.has(key)) return timeline.rows.get(key);
  const line = timelineNode('div', 'timeline');
  line.dataset.camera = camera;
  line.dataset.encoder = String(encoder);
  const label = timelineNode('span', 'timeline-label', camera + ' / ' + encoder);
  const track = timelineNode('div', 'timeline-track');
  const selection = timelineNode('div', 'timeline-selection');
  selection.hidden = true;
  const marks = svgNode('svg', { class: 'timeline-events' });
  const row = { camera, encoder, line, track, selection, marks, spans: [], events: [] };
  track.addEventListener('mousedown', (event) => {
    event.preventDefault();
    const at = timelineTimeAt(row, event.clientX);
    const mark = event.target.closest('.timeline-event');
    timeline.drag = { row, x: event.clientX, from: at, mark: mark ? Date.parse(mark.dataset.start) : null };
  });
  line.append(label, track);
  document.getElementById('timelines').append(line);
  timeline.rows.set(key, row);
  return row;
}

window.addEventListener('mousemove', (event) => {
  const drag = timeline.drag;
  if (drag && Math.abs(event.clientX - drag.x) > 3)
    timelineDrawSelection(drag.row, drag.from.share, timelineTimeAt(drag.row, event.clientX).share);
});

window.addEventListener('mouseup', (event) => {
  const drag = timeline.drag;
  if (!drag) return;
  timeline.drag = null;
  const to = timelineTimeAt(drag.row, event.clientX);
  if (Math.abs(event.clientX - drag.x) <= 3) {
    drag.row.selection.hidden = true;
    timelinePlay(drag.row, drag.mark === null ? drag.from.ms : drag.mark);
    return;
  }
  timelineDrawSelection(drag.row, drag.from.share, to.share);
  timelineOffer(drag.row, Math.min(drag.from.ms, to.ms), Math.max(drag.from.ms, to.ms));
});

function timelineDraw(row) {
  const startMs = timeline.endMs - timeline.seconds * 1000;
  const bars = [];
  for (const span of row.spans) {
    const from = Math.max(Date.parse(span.start), startMs), to = Math.min(Date.parse(span.end), timeline.endMs);
    if (to <= from) continue;
    const bar = timelineNode('div', 'timeline-span');
    bar.style.left = ((from - startMs) / (timeline.seconds * 10)) + '%';
    bar.style.width = ((to - from) / (timeline.seconds * 10)) + '%';
    bar.title = timelineUtc(Date.parse(span.start)) + ' to ' + timelineUtc(Date.parse(span.end)) + ' UTC';
    bar.dataset.start = span.start;
    bar.dataset.end = span.end;
    bars.push(bar);
  }
  const share = (ms) => (ms - startMs) / (timeline.seconds * 1000);
  const marks = [];
  for (const episode of episodesOf(row.events, timeline.endMs)) {
    if (episode.to < startMs) continue;
    const left = share(Math.max(episode.from, startMs));
    const mark = svgNode('rect', { x: (left * 100) + '%', y: 0, height: '100%',
      width: (Math.max(0.003, share(episode.to) - left) * 100) + '%', class: 'timeline-event',
      fill: HEALTH_COLOURS[episode.kind] || '#000', 'data-kind': episode.kind,
      'data-start': new Date(episode.from).toISOString() });
    mark.append(svgNode('title', {}, episode.kind + ': ' + episode.cause));
    marks.push(mark);
  }
  row.marks.replaceChildren(...marks);
  row.track.replaceChildren(...bars, row.marks, row.selection);
}

async function refreshTimeline() {
  timeline.endMs = Date.now();
  const from = new Date(timeline.endMs - timeline.seconds * 1000).toISOString();
  const to = new Date(timeline.endMs).toISOString();
  document.getElementById('timeline-from').textContent = timelineUtc(timeline.endMs - timeline.seconds * 1000);
  document.getElementById('timeline-to').textContent = timelineUtc(timeline.endMs) + ' UTC';
  try {
    const response = await fetch('/api/recordings/encoders', { cache: 'no-store' });
    if (!response.ok) return;
    const events = new Map(); // camera -> its events, asked once for its encoders
    for (const { camera, encoder } of (await response.json()).encoders) {
      const row = timelineRow(camera, encoder);
      if (!events.has(camera)) {
        const link = await fetch('/api/events?limit=500&camera=' + encodeURIComponent(camera), { cache: 'no-store' });
        events.set(camera, link.ok ? (await link.json()).events : []);
      }
      row.events = events.get(camera);
      const answer = await fetch(timelineBase(camera, encoder) + '/spans?start=' + from + '&end=' + to,
        { cache: 'no-store' });
      if (!answer.ok) continue;
      row.spans = (await answer.json()).spans;
      timelineDraw(row);
    }
  } catch (error) { /* the next refresh tries again */ }
}

document.addEventListener('DOMContentLoaded', () => {
  const choice = document.getElementById('timeline-window');
  choice.addEventListener('change', () => {
    timeline.seconds = Number(choice.value);
    refreshTimeline();
  });
  refreshTimeline();
  setInterval(refreshTimeline, TIMELINE_REFRESH_MS);
});
