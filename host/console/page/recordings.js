// The recordings: every encoder's finished segments, newest first, a page
// of rows at a time, refreshed every 10 s; Play loads one into the video
// element (served with range requests, so seeking works), Download saves it.

const RECORDING_ROWS = 50;
let recordingOffset = 0;

function recordingCell(text) {
  const cell = document.createElement('td');
  cell.textContent = text;
  return cell;
}

function sizeText(bytes) {
  return bytes >= 1048576 ? (bytes / 1048576).toFixed(1) + ' MiB' : (bytes / 1024).toFixed(0) + ' KiB';
}

function drawRecordings(segments) {
  const body = document.getElementById('recordings');
  body.replaceChildren();
  if (!segments.length) {
    const row = document.createElement('tr');
    row.className = 'empty';
    const cell = recordingCell('no segment yet');
    cell.colSpan = 6;
    row.append(cell);
    body.append(row);
    return;
  }
  for (const segment of segments) {
    const row = document.createElement('tr');
    row.dataset.url = segment.url;
    const actions = document.createElement('td');
    const play = document.createElement('button');
    play.type = 'button';
    play.className = 'play';
    play.textContent = 'Play';
    play.addEventListener('click', () => {
      const player = document.getElementById('player');
      player.src = segment.url;
      player.play().catch(() => { /* the controls stay for the user */ });
    });
    const download = document.createElement('a');
    download.href = segment.url + '?download=1';
    download.download = segment.name;
    download.textContent = 'Download';
    actions.append(play, ' ', download);
    row.append(recordingCell(segment.camera), recordingCell(String(segment.encoder)),
      recordingCell(segment.start.replace('T', ' ').replace('Z', '')), recordingCell(segment.seconds.toFixed(1) + ' s'),
      recordingCell(sizeText(segment.bytes)), actions);
    body.append(row);
  }
}

async function refreshRecordings() {
  try {
    const response = await fetch('/api/recordings?limit=' + RECORDING_ROWS + '&offset=' + recordingOffset,
      { cache: 'no-store' });
    if (!response.ok) return;
    const page = await response.json();
    drawRecordings(page.segments);
    document.getElementById('recordings-rows').textContent = page.total === 0 ? '' :
      (page.offset + 1) + ' to ' + (page.offset + page.segments.length) + ' of ' + page.total;
    document.getElementById('recordings-newer').disabled = page.offset === 0;
    document.getElementById('recordings-older').disabled = page.offset + page.segments.length >= page.total;
  } catch (error) { /* the next refresh tries again */ }
}

document.addEventListener('DOMContentLoaded', () => {
  document.getElementById('recordings-newer').addEventListener('click', () => {
    recordingOffset = Math.max(0, recordingOffset - RECORDING_ROWS);
    refreshRecordings();
  });
  document.getElementById('recordings-older').addEventListener('click', () => {
    recordingOffset += RECORDING_ROWS;
    refreshRecordings();
  });
  refreshRecordings();
  setInterval(refreshRecordings, 10000);
});
