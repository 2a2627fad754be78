// The recordings: every encoder's finished segments, refreshed every 10 s;
// Play loads one into the video element (served with range requests, so
// seeking works), Download saves it.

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
    const response = await fetch('/api/recordings', { cache: 'no-store' });
    if (response.ok)
      drawRecordings((await response.json()).segments);
  } catch (error) { /* the next refresh tries again */ }
}

document.addEventListener('DOMContentLoaded', () => {
  refreshRecordings();
  setInterval(refreshRecordings, 10000);
});
