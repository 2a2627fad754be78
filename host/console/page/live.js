'use strict';
// Live video of one encoder in a video element: the encoder's fragmented MP4
// read from a streaming response into Media Source Extensions. The playhead
// is kept near the newest frame; when the response ends (the stream's
// receiver reloaded, qvhost restarted, a refusal) the player starts again
// in the same element after a pause. While it has no picture, onState says
// so and the page shows the stills.

// How far behind the newest frame the playhead is held, and how far it may
// fall before it skips ahead, in seconds.
const LIVE_TARGET = 0.15;
const LIVE_MAX_BEHIND = 1.0;
// Media older than this behind the playhead is removed from the buffer.
const LIVE_KEEP = 20;
const LIVE_RETRY_MS = 1500;

class LivePlayer {
  constructor(video, url, onState) {
    this.video = video;
    this.url = url;
    this.onState = onState;
    this.generation = 0;
    this.delays = [];
    this.firstPictureMs = null;
    this.origin = null;
    this.watchFrames();
    this.start();
  }

  state(live, message) {
    this.video.dataset.live = live ? 'playing' : 'waiting';
    this.onState(live, message);
  }

  // Per presented frame: the delay from the frame's delivery (the stream's
  // origin plus its media time) to its display, for the measurements.
  watchFrames() {
    if (!('requestVideoFrameCallback' in HTMLVideoElement.prototype)) return;
    const onFrame = (now, metadata) => {
      if (this.firstPictureMs === null) {
        this.firstPictureMs = now;
        this.video.dataset.firstPictureMs = now.toFixed(1);
      }
      if (this.origin !== null) {
        const shownAt = performance.timeOrigin + metadata.expectedDisplayTime;
        this.delays.push(shownAt - (this.origin / 1000 + metadata.mediaTime * 1000));
        if (this.delays.length > 2000) this.delays.splice(0, 1000);
      }
      this.video.requestVideoFrameCallback(onFrame);
    };
    this.video.requestVideoFrameCallback(onFrame);
  }

  retry(generation, message) {
    if (generation !== this.generation) return;
    this.generation += 1;
    this.state(false, message);
    if (this.abort) this.abort.abort();
    setTimeout(() => this.start(), LIVE_RETRY_MS);
  }

  start() {
    const generation = this.generation;
    if (!window.MediaSource) {
      this.state(false, 'this browser has no Media Source Extensions');
      return;
    }
    const source = new MediaSource();
    const objectUrl = URL.createObjectURL(source);
    this.video.src = objectUrl;
    source.addEventListener('sourceopen', () => {
      URL.revokeObjectURL(objectUrl);
      this.feed(source, generation).catch((error) => this.retry(generation, error.message));
    }, { once: true });
  }

  async feed(source, generation) {
    this.abort = new AbortController();
    const response = await fetch(this.url, { cache: 'no-store', signal: this.abort.signal });
    if (!response.ok) {
      let message = 'HTTP ' + response.status;
      try { message = (await response.json()).error || message; } catch (error) { /* not JSON */ }
      throw new Error(message);
    }
    const type = response.headers.get('Content-Type');
    if (!MediaSource.isTypeSupported(type)) throw new Error('this browser cannot play ' + type);
    const origin = response.headers.get('X-Live-Origin');
    this.origin = origin === null ? null : Number(origin);
    const buffer = source.addSourceBuffer(type);
    const pending = [];
    const appendNext = () => {
      if (buffer.updating || pending.length === 0 || generation !== this.generation) return;
      try {
        buffer.appendBuffer(pending.shift());
      } catch (error) {
        this.retry(generation, error.message);
      }
    };
    buffer.addEventListener('updateend', () => {
      this.follow(buffer);
      appendNext();
    });
    this.video.onerror = () => this.retry(generation, 'media error ' + (this.video.error && this.video.error.code));
    const reader = response.body.getReader();
    for (;;) {
      const { done, value } = await reader.read();
      if (generation !== this.generation) return;
      if (done) throw new Error('the stream ended');
      pending.push(value);
      appendNext();
    }
  }

  // Keeps the playhead near the newest frame and the buffer short.
  follow(buffer) {
    const video = this.video;
    if (buffer.buffered.length === 0) return;
    const last = buffer.buffered.length - 1;
    const end = buffer.buffered.end(last);
    const begin = buffer.buffered.start(last);
    if (video.currentTime < begin || end - video.currentTime > LIVE_MAX_BEHIND)
      video.currentTime = Math.max(begin, end - LIVE_TARGET);
    // A little faster while it is behind more than the target, so that it
    // closes in without a jump.
    video.playbackRate = end - video.currentTime > 2 * LIVE_TARGET ? 1.1 : 1.0;
    if (video.paused) video.play().catch(() => { /* autoplay waits for the next data */ });
    if (video.currentTime - buffer.buffered.start(0) > 2 * LIVE_KEEP && !buffer.updating)
      buffer.remove(0, video.currentTime - LIVE_KEEP);
    if (video.dataset.live !== 'playing' && video.readyState >= 2) this.state(true, '');
  }
}
