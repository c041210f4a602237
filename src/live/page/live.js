// The live view of a running session (docs/live.md "Watching a session"): the scene's shapes
// from scene.glb, each frame from the session's WebSocket, drawn by the report's 3D view.
// Where the browser offers WebXR with hand input, "Enter VR" shows the shape at its scene pose
// and, when the session takes its hands from this page (--hands ws), streams the tracked
// hands' 25 joints to it; "Record joints" keeps them as the CSV that `import --format webxr`
// reads.
(function () {
  'use strict';

  // XRHand's joints in their order; the CSV columns and the messages follow it.
  const kJoints = [
    'wrist',
    'thumb-metacarpal', 'thumb-phalanx-proximal', 'thumb-phalanx-distal', 'thumb-tip',
    'index-finger-metacarpal', 'index-finger-phalanx-proximal', 'index-finger-phalanx-intermediate',
    'index-finger-phalanx-distal', 'index-finger-tip',
    'middle-finger-metacarpal', 'middle-finger-phalanx-proximal', 'middle-finger-phalanx-intermediate',
    'middle-finger-phalanx-distal', 'middle-finger-tip',
    'ring-finger-metacarpal', 'ring-finger-phalanx-proximal', 'ring-finger-phalanx-intermediate',
    'ring-finger-phalanx-distal', 'ring-finger-tip',
    'pinky-finger-metacarpal', 'pinky-finger-phalanx-proximal', 'pinky-finger-phalanx-intermediate',
    'pinky-finger-phalanx-distal', 'pinky-finger-tip',
  ];
  const kNumbers = 8; // per joint: position x y z, orientation x y z w, radius
  const kRetryMs = 500;

  const statusEl = document.getElementById('status');
  const container = document.getElementById('view');
  const vrButton = document.getElementById('vr');
  const recordButton = document.getElementById('record');
  const state = {view: null, socket: null, session: null, frames: 0, lastFrame: null, sent: 0, xr: null, recording: null};

  function say(text) { statusEl.textContent = text; }
  const sleep = ms => new Promise(r => setTimeout(r, ms));

  async function fetchUntil(path, as) {
    for (;;) {
      try {
        const r = await fetch(path, {cache: 'no-store'});
        if (r.ok) return as === 'json' ? r.json() : r.arrayBuffer();
      } catch (e) { /* the session may still be opening */ }
      await sleep(kRetryMs);
    }
  }

  // One hand's joints from an XR frame, 25 × 8 numbers; null when the runtime lost any joint.
  function handJoints(xrFrame, hand, space) {
    const out = new Array(kJoints.length * kNumbers);
    for (let j = 0; j < kJoints.length; ++j) {
      const jointSpace = hand.get(kJoints[j]);
      const pose = jointSpace ? xrFrame.getJointPose(jointSpace, space) : null;
      if (!pose) return null;
      const p = pose.transform.position, q = pose.transform.orientation, k = j * kNumbers;
      out[k] = p.x; out[k + 1] = p.y; out[k + 2] = p.z;
      out[k + 3] = q.x; out[k + 4] = q.y; out[k + 5] = q.z; out[k + 6] = q.w;
      out[k + 7] = pose.radius === undefined ? 0 : pose.radius;
    }
    return out;
  }

  // The tracked hands of one XR frame as a hands message: {type, t, left, right}, t in seconds
  // of the wall clock (it keeps rising across page loads), a hand not tracked null.
  function handsMessage(xrFrame, space, time) {
    const message = {type: 'hands', t: (performance.timeOrigin + time) / 1000, left: null, right: null};
    for (const source of xrFrame.session.inputSources) {
      if (!source.hand || (source.handedness !== 'left' && source.handedness !== 'right')) continue;
      message[source.handedness] = handJoints(xrFrame, source.hand, space);
    }
    return message;
  }

  function recordRow(message) {
    const rec = state.recording;
    if (!rec) return;
    if (rec.start === null) rec.start = message.t;
    for (const side of ['left', 'right']) {
      const joints = message[side];
      if (!joints) continue;
      const row = [(message.t - rec.start).toFixed(6), side];
      for (let j = 0; j < kJoints.length; ++j) {
        const k = j * kNumbers;
        row.push(joints[k].toFixed(6), joints[k + 1].toFixed(6), joints[k + 2].toFixed(6), joints[k + 7].toFixed(6));
      }
      rec.rows.push(row.join(','));
    }
  }

  // The recording as `import --format webxr` reads it: t, hand, then x, y, z, radius per joint.
  function recordingCsv(rows) {
    const header = ['t', 'hand'];
    for (const j of kJoints) header.push(j + '.x', j + '.y', j + '.z', j + '.radius');
    return '# sonotouch live page: WebXR joints (import --format webxr)\n' + header.join(',') + '\n' + rows.join('\n') + (rows.length ? '\n' : '');
  }

  function toggleRecording() {
    if (!state.recording) {
      state.recording = {rows: [], start: null};
      recordButton.textContent = 'Save recording';
      return;
    }
    const csv = recordingCsv(state.recording.rows);
    state.recording = null;
    recordButton.textContent = 'Record joints';
    const a = document.createElement('a');
    a.href = URL.createObjectURL(new Blob([csv], {type: 'text/csv'}));
    a.download = 'webxr-joints.csv';
    document.body.appendChild(a);
    a.click();
    a.remove();
  }

  function onXrFrame(time, xrFrame) {
    const view = state.view;
    if (xrFrame && state.xr) {
      const message = handsMessage(xrFrame, state.xr.space, time);
      if (state.session.takesHands && state.socket && state.socket.readyState === WebSocket.OPEN) {
        state.socket.send(JSON.stringify(message));
        ++state.sent;
      }
      recordRow(message);
    }
    view.render();
  }

  async function enterVr() {
    const xr = await navigator.xr.requestSession('immersive-vr', {requiredFeatures: ['hand-tracking'], optionalFeatures: ['local-floor']});
    const renderer = state.view.renderer;
    renderer.xr.enabled = true;
    let type = 'local-floor';
    let space;
    try { space = await xr.requestReferenceSpace(type); } catch (e) { type = 'local'; space = await xr.requestReferenceSpace(type); }
    renderer.xr.setReferenceSpaceType(type);
    await renderer.xr.setSession(xr);
    // WebXR's space is the world's with z toward the user (as import takes it): the view's
    // mirror in x becomes one in z, so the shape stands at its scene pose around the user.
    state.world.scale.set(1, 1, -1);
    state.xr = {session: xr, space};
    renderer.setAnimationLoop(onXrFrame);
    xr.addEventListener('end', () => {
      renderer.setAnimationLoop(null);
      state.world.scale.set(-1, 1, 1);
      state.xr = null;
      state.view.resize();
    });
  }

  function connect() {
    const socket = new WebSocket((location.protocol === 'https:' ? 'wss://' : 'ws://') + location.host + '/ws');
    state.socket = socket;
    socket.onmessage = e => {
      const frame = JSON.parse(e.data);
      state.lastFrame = frame;
      ++state.frames;
      state.view.setFrame(frame);
      if (state.frames % 30 === 1) say(state.session.scene + ': frame ' + frame.frame + ', ' + frame.time.toFixed(1) + ' s');
    };
    socket.onclose = () => {
      say(state.session.scene + ': the session ended or the connection was lost');
      state.socket = null;
    };
  }

  async function main() {
    state.session = await fetchUntil('session.json', 'json');
    say(state.session.scene + ': loading the scene…');
    const glb = await fetchUntil('scene.glb', 'buffer');
    state.view = sonotouchView3d.createView(container, {glb});
    state.world = state.view.scene.children.find(o => o.isGroup);
    window.addEventListener('resize', () => state.view.resize());
    for (const b of document.querySelectorAll('[data-camera]')) b.onclick = () => state.view.setCamera(b.dataset.camera);
    connect();
    if (navigator.xr && navigator.xr.isSessionSupported) {
      const ok = await navigator.xr.isSessionSupported('immersive-vr').catch(() => false);
      vrButton.hidden = !ok;
      recordButton.hidden = !ok;
    }
    vrButton.onclick = () => enterVr().catch(e => say('Enter VR: ' + e.message));
    recordButton.onclick = toggleRecording;
  }

  window.sonotouchLive = {state, kJoints, handsMessage, recordingCsv, ready: main().catch(e => say('error: ' + e.message))};
})();
