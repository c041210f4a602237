// The 3D view of a run: the scene's shapes (scene.glb) and both hands as posed in one frame,
// drawn with three.js (the global THREE). It does not know where frames come from: the report
// gives it frames read from the run folder, the live view frames from its socket.
//
//   const view = sonotouchView3d.createView(container, {glb: arrayBuffer, options: {}});
//   view.setFrame(frame); view.setCamera('front' | 'top' | 'hand'); view.resize(); view.dispose();
//   view.renderer, view.scene, view.camera; view.project([x, y, z]) -> {x, y} (CSS pixels in
//   the canvas); view.pixel(x, y) -> [r, g, b, a] as drawn there.
//
// A frame is one plain object (the C++ side writes it: ViewFrameJson in
// src/runtime/records/ViewFrame.h):
//   { frame, time,
//     hands: { left|right: { tracked, confident,
//                            capsules: [ax, ay, az, bx, by, bz, r] x 24 (Float32Array or array),
//                            tips: [[x, y, z] x 5] (thumb … pinky), nearestTip } },
//     colours: { "<object path>": [r, g, b, a] },  enabled: { "<object path>": bool },
//     tones: ["left.index", …],                     fingertips whose tone plays
//     cues: [{ kind: "edge"|"corner", hand: "left"|"right", at: [x, y, z], age }] }
// World metres, y up; object paths as trace.csv names objects. A missing hand is not drawn,
// one not tracked neither, one not confident is drawn faded. A cue flashes for kCueSeconds
// after it sounded (`age`: seconds since, 0 when left out). Keys left out of a frame keep
// what the last frame set. Colours are drawn unlit, so a face shows the traced colour itself;
// edges outline the shapes.
(function () {
  'use strict';

  const kCapsules = 24;
  const kTips = ['thumb', 'index', 'middle', 'ring', 'pinky'];
  const kCueSeconds = 0.4;
  const kHandColours = {left: 0xd9a07a, right: 0x9fb7d9};
  const kTipColour = 0x202020;
  const kToneColour = 0xffd400;
  const kCueColours = {edge: 0xe6550d, corner: 0x41ab5d};
  const kFaded = 0.25;

  // ---- binary glTF, as SceneGlb writes it (positions and indices; nodes with TRS) ----
  function parseGlb(buffer) {
    const dv = new DataView(buffer);
    if (buffer.byteLength < 20 || dv.getUint32(0, true) !== 0x46546C67 || dv.getUint32(4, true) !== 2) {
      throw new Error('scene.glb: expected binary glTF 2.0');
    }
    const jsonLength = dv.getUint32(12, true);
    if (dv.getUint32(16, true) !== 0x4E4F534A) throw new Error('scene.glb: expected its JSON chunk first');
    const doc = JSON.parse(new TextDecoder().decode(new Uint8Array(buffer, 20, jsonLength)));
    let bin = null;
    const binAt = 20 + jsonLength;
    if (binAt + 8 <= buffer.byteLength && dv.getUint32(binAt + 4, true) === 0x004E4942) {
      bin = buffer.slice(binAt + 8, binAt + 8 + dv.getUint32(binAt, true));
    }
    return {doc, bin};
  }

  function accessorArray(doc, bin, index) {
    const a = doc.accessors[index];
    const v = doc.bufferViews[a.bufferView];
    const width = {SCALAR: 1, VEC3: 3}[a.type];
    const Type = {5126: Float32Array, 5125: Uint32Array}[a.componentType];
    if (!width || !Type || !bin) throw new Error('scene.glb: accessor ' + index + ' is not one this view reads');
    return new Type(bin, (v.byteOffset || 0) + (a.byteOffset || 0), a.count * width);
  }

  function buildScene(glb) {
    const {doc, bin} = parseGlb(glb);
    const root = new THREE.Group();
    const byPath = new Map(); // object path -> {meshes: [Mesh], hull: bool}
    const geometries = new Map();
    function geometry(meshIndex) {
      if (geometries.has(meshIndex)) return geometries.get(meshIndex);
      const p = doc.meshes[meshIndex].primitives[0];
      const g = new THREE.BufferGeometry();
      g.setAttribute('position', new THREE.BufferAttribute(accessorArray(doc, bin, p.attributes.POSITION), 3));
      if (p.indices !== undefined) g.setIndex(new THREE.BufferAttribute(accessorArray(doc, bin, p.indices), 1));
      g.computeBoundingSphere();
      const edges = new THREE.EdgesGeometry(g, 25);
      const made = {g, edges, material: doc.materials ? doc.materials[p.material] : null};
      geometries.set(meshIndex, made);
      return made;
    }
    function node(index) {
      const n = doc.nodes[index];
      const o = new THREE.Group();
      o.name = n.name || '';
      if (n.translation) o.position.fromArray(n.translation);
      if (n.rotation) o.quaternion.fromArray(n.rotation);
      if (n.scale) o.scale.fromArray(n.scale);
      const extras = n.extras || {};
      if (n.mesh !== undefined) {
        const {g, edges, material} = geometry(n.mesh);
        const c = material && material.pbrMetallicRoughness && material.pbrMetallicRoughness.baseColorFactor || [1, 1, 1, 1];
        const hull = extras.hull === true;
        // Each object its own material: the trace colours renderers one by one.
        const face = new THREE.MeshBasicMaterial({side: THREE.DoubleSide, transparent: hull || c[3] < 1,
                                                  opacity: hull ? 0.15 : c[3], depthWrite: !hull && c[3] >= 1});
        face.color.setRGB(c[0], c[1], c[2], THREE.SRGBColorSpace);
        const mesh = new THREE.Mesh(g, face);
        const line = new THREE.LineSegments(edges, new THREE.LineBasicMaterial({color: hull ? 0x3080c0 : 0x333333,
                                                                                transparent: true, opacity: hull ? 0.6 : 0.5}));
        mesh.add(line);
        o.add(mesh);
        if (extras.path !== undefined && !hull) {
          const entry = byPath.get(extras.path) || {meshes: []};
          entry.meshes.push(mesh);
          byPath.set(extras.path, entry);
          if (extras.enabled === false) mesh.visible = false;
        }
      }
      for (const c of n.children || []) o.add(node(c));
      return o;
    }
    const scene = doc.scenes && doc.scenes[doc.scene || 0];
    for (const i of (scene && scene.nodes) || []) root.add(node(i));
    return {root, byPath};
  }

  // ---- hands: capsules as instanced cylinders and end spheres, fingertips as dots ----
  function makeHand(side) {
    const group = new THREE.Group();
    const material = new THREE.MeshLambertMaterial({color: kHandColours[side], transparent: true, opacity: 1});
    const cylinders = new THREE.InstancedMesh(new THREE.CylinderGeometry(1, 1, 1, 12, 1, true), material, kCapsules);
    const spheres = new THREE.InstancedMesh(new THREE.SphereGeometry(1, 12, 8), material, 2 * kCapsules);
    cylinders.frustumCulled = spheres.frustumCulled = false;
    group.add(cylinders, spheres);
    const tips = kTips.map(() => {
      // Drawn over the capsules: a fingertip is what the conditions measure.
      const m = new THREE.Mesh(new THREE.SphereGeometry(0.004, 10, 8),
                               new THREE.MeshBasicMaterial({color: kTipColour, depthTest: false, transparent: true}));
      m.renderOrder = 2;
      group.add(m);
      return m;
    });
    group.visible = false;
    return {group, material, cylinders, spheres, tips, wrist: null, toward: null};
  }

  const up = new THREE.Vector3(0, 1, 0);
  const m4 = new THREE.Matrix4(), q = new THREE.Quaternion(), s = new THREE.Vector3(), a = new THREE.Vector3(),
        b = new THREE.Vector3(), mid = new THREE.Vector3(), dir = new THREE.Vector3();

  function poseHand(h, data, side, tones) {
    if (!data || !data.tracked) {
      h.group.visible = false;
      h.wrist = null;
      return;
    }
    h.group.visible = true;
    const faded = data.confident === false;
    h.material.opacity = faded ? kFaded : 1;
    h.material.depthWrite = !faded;
    const c = data.capsules;
    for (let i = 0; i < kCapsules; ++i) {
      a.set(c[7 * i], c[7 * i + 1], c[7 * i + 2]);
      b.set(c[7 * i + 3], c[7 * i + 4], c[7 * i + 5]);
      const r = Math.max(c[7 * i + 6], 1e-5);
      dir.subVectors(b, a);
      const length = dir.length();
      if (length > 1e-9) q.setFromUnitVectors(up, dir.multiplyScalar(1 / length));
      else q.identity();
      mid.addVectors(a, b).multiplyScalar(0.5);
      h.cylinders.setMatrixAt(i, m4.compose(mid, q, s.set(r, Math.max(length, 1e-6), r)));
      h.spheres.setMatrixAt(2 * i, m4.compose(a, q, s.set(r, r, r)));
      h.spheres.setMatrixAt(2 * i + 1, m4.compose(b, q, s.set(r, r, r)));
    }
    h.cylinders.instanceMatrix.needsUpdate = true;
    h.spheres.instanceMatrix.needsUpdate = true;
    h.wrist = new THREE.Vector3(c[0], c[1], c[2]);
    const tips = data.tips || [];
    kTips.forEach((name, i) => {
      const m = h.tips[i];
      const t = tips[i];
      m.visible = !!t;
      if (!t) return;
      m.position.set(t[0], t[1], t[2]);
      const toned = tones.has(side + '.' + name);
      m.material.color.setHex(toned ? kToneColour : kTipColour);
      m.material.opacity = faded ? 0.5 : 1;
      m.scale.setScalar(toned ? 2.2 : 1);
    });
    h.toward = tips[2] ? new THREE.Vector3(tips[2][0], tips[2][1], tips[2][2]) : null;
  }

  // ---- a small orbit: drag turns about the target, the wheel zooms ----
  function orbit(camera, element, onChange) {
    const state = {target: new THREE.Vector3(), radius: 1, theta: Math.PI, phi: 1.2};
    function apply() {
      const sp = Math.sin(state.phi);
      camera.position.set(state.target.x + state.radius * sp * Math.sin(state.theta),
                          state.target.y + state.radius * Math.cos(state.phi),
                          state.target.z + state.radius * sp * Math.cos(state.theta));
      camera.up.set(0, 1, 0);
      camera.lookAt(state.target);
      onChange();
    }
    let drag = null;
    const down = e => { drag = {x: e.clientX, y: e.clientY}; element.setPointerCapture(e.pointerId); };
    const move = e => {
      if (!drag) return;
      state.theta -= (e.clientX - drag.x) * 0.01;
      state.phi = Math.min(Math.PI - 0.01, Math.max(0.01, state.phi - (e.clientY - drag.y) * 0.01));
      drag = {x: e.clientX, y: e.clientY};
      state.manual = true;
      apply();
    };
    const upEvent = () => { drag = null; };
    const wheel = e => {
      e.preventDefault();
      state.radius = Math.min(50, Math.max(0.02, state.radius * Math.exp(e.deltaY * 0.001)));
      apply();
    };
    element.addEventListener('pointerdown', down);
    element.addEventListener('pointermove', move);
    element.addEventListener('pointerup', upEvent);
    element.addEventListener('wheel', wheel, {passive: false});
    return {
      state, apply,
      dispose() {
        element.removeEventListener('pointerdown', down);
        element.removeEventListener('pointermove', move);
        element.removeEventListener('pointerup', upEvent);
        element.removeEventListener('wheel', wheel);
      }
    };
  }

  function createView(container, {glb, options = {}} = {}) {
    const renderer = new THREE.WebGLRenderer({antialias: true, preserveDrawingBuffer: true});
    renderer.setPixelRatio(options.pixelRatio || 1);
    renderer.setClearColor(0xf4f4f4, 1);
    container.appendChild(renderer.domElement);
    renderer.domElement.style.touchAction = 'none';
    const scene = new THREE.Scene();
    scene.add(new THREE.HemisphereLight(0xffffff, 0x666666, 2.2));
    const sun = new THREE.DirectionalLight(0xffffff, 1.2);
    sun.position.set(0.5, 2, -1);
    scene.add(sun);
    const camera = new THREE.PerspectiveCamera(45, 1, 0.005, 100);
    // The engine's frame has x to the user's right, y up, z forward (left-handed, as the scene
    // files): drawn mirrored in x into three.js's right-handed one, so the view shows the scene
    // as the user faces it.
    const world = new THREE.Group();
    world.scale.set(-1, 1, 1);
    scene.add(world);
    const shapes = glb ? buildScene(glb) : {root: new THREE.Group(), byPath: new Map()};
    world.add(shapes.root);
    const hands = {left: makeHand('left'), right: makeHand('right')};
    world.add(hands.left.group, hands.right.group);
    const cueGroup = new THREE.Group();
    world.add(cueGroup);
    const cueGeometry = new THREE.SphereGeometry(1, 16, 12);

    world.updateMatrixWorld(true);
    const box = new THREE.Box3().setFromObject(shapes.root);
    const centre = box.isEmpty() ? new THREE.Vector3(0, 1.1, 0.4) : box.getCenter(new THREE.Vector3());
    const size = box.isEmpty() ? 0.5 : Math.max(0.3, box.getSize(new THREE.Vector3()).length());

    let mode = 'front';
    let queued = false;
    function render() {
      queued = false;
      if (mode === 'hand') handCamera();
      renderer.render(scene, camera);
    }
    function request() {
      if (queued) return;
      queued = true;
      requestAnimationFrame(render);
    }
    const controls = orbit(camera, renderer.domElement, () => { if (mode === 'hand') mode = 'orbit'; request(); });

    function handCamera() {
      const h = [hands.right, hands.left].find(x => x.group.visible && x.wrist && x.toward);
      if (!h) return;
      const wrist = world.localToWorld(h.wrist.clone()), toward = world.localToWorld(h.toward.clone());
      dir.subVectors(toward, wrist).normalize();
      camera.position.copy(wrist).addScaledVector(dir, -0.25).addScaledVector(up, 0.08);
      camera.up.set(0, 1, 0);
      camera.lookAt(toward.addScaledVector(dir, 0.2));
    }

    function setCamera(name) {
      mode = name;
      const st = controls.state;
      st.target.copy(centre);
      st.radius = size * 2.4;
      if (name === 'top') { st.theta = Math.PI; st.phi = 0.02; }
      else { st.theta = Math.PI; st.phi = 1.25; } // front: from the user's side (-z), a little above
      if (name !== 'hand') controls.apply();
      request();
    }

    function setFrame(frame) {
      if (frame.colours) {
        for (const [path, c] of Object.entries(frame.colours)) {
          const entry = shapes.byPath.get(path);
          if (!entry || !c) continue;
          for (const m of entry.meshes) {
            m.material.color.setRGB(c[0], c[1], c[2], THREE.SRGBColorSpace);
            const alpha = c[3] === undefined || c[3] === null ? 1 : Math.max(0, Math.min(1, c[3]));
            m.material.opacity = alpha;
            m.material.transparent = alpha < 1;
            m.material.depthWrite = alpha >= 1;
          }
        }
      }
      if (frame.enabled) {
        for (const [path, on] of Object.entries(frame.enabled)) {
          const entry = shapes.byPath.get(path);
          if (entry) for (const m of entry.meshes) m.visible = !!on;
        }
      }
      const tones = new Set(frame.tones || []);
      for (const side of ['left', 'right']) poseHand(hands[side], frame.hands ? frame.hands[side] : null, side, tones);
      for (const c of cueGroup.children.slice()) { cueGroup.remove(c); c.material.dispose(); }
      for (const cue of frame.cues || []) {
        const age = cue.age || 0;
        if (age < 0 || age >= kCueSeconds || !cue.at) continue;
        const k = 1 - age / kCueSeconds;
        const m = new THREE.Mesh(cueGeometry, new THREE.MeshBasicMaterial({color: kCueColours[cue.kind] || 0xff0000, transparent: true,
                                                                           opacity: 0.7 * k, depthTest: false}));
        m.renderOrder = 3;
        m.position.fromArray(cue.at);
        m.scale.setScalar(0.008 + 0.02 * (1 - k));
        cueGroup.add(m);
      }
      request();
    }

    function resize() {
      const w = Math.max(1, container.clientWidth), h = Math.max(1, container.clientHeight || Math.round(w * 0.75));
      renderer.setSize(w, h);
      camera.aspect = w / h;
      camera.updateProjectionMatrix();
      request();
    }

    function project(p) {
      if (mode === 'hand') handCamera();
      camera.updateMatrixWorld();
      const v = world.localToWorld(new THREE.Vector3(p[0], p[1], p[2])).project(camera);
      const el = renderer.domElement;
      return {x: (v.x + 1) / 2 * el.clientWidth, y: (1 - v.y) / 2 * el.clientHeight};
    }

    function pixel(x, y) {
      render();
      const gl = renderer.getContext();
      const ratio = renderer.getPixelRatio();
      const out = new Uint8Array(4);
      gl.readPixels(Math.round(x * ratio), Math.round(renderer.domElement.height - 1 - y * ratio), 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, out);
      return Array.from(out);
    }

    resize();
    setCamera('front');
    return {
      renderer, scene, camera, setFrame, setCamera, resize, project, pixel, render,
      mode: () => mode,
      dispose() {
        controls.dispose();
        renderer.dispose();
        renderer.domElement.remove();
      }
    };
  }

  window.sonotouchView3d = {createView, parseGlb};
})();
