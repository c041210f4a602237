// Writes a run folder as sonotouch writes one, with every kind of trace column a condition
// may have: published distances, a guidance and an edge source, a colour, a label whose text
// changes every frame, a traced flag, and a motion with lost tracking and space presses.
// For page tests and the open-time measurement: `seconds` long at 90 fps. `label(k)` gives the
// label's text in frame k instead of the readout's own; `keys` are more key presses
// ({t, key}) besides the two space presses. `hands`: a hands.csv too (the left hand in contact
// where its published distance is at or below 0, that distance its nearest); without it the
// folder is that of a run made before the hands were recorded.
import {createHash} from 'node:crypto';
import {mkdirSync, writeFileSync, openSync, writeSync, closeSync} from 'node:fs';
import {join} from 'node:path';

export const kFps = 90;

/// The left hand's published distance in frame k: near 0 and below it in stretches.
export function distanceLeft(k) { return Math.fround(0.2 * Math.sin(k / 70) + 0.05); }

export function writeSyntheticRun(dir, seconds, {label: labelText, keys = [], hands = false} = {}) {
  mkdirSync(dir, {recursive: true});
  const frames = seconds * kFps;
  const motion = {
    duration: seconds,
    left: [{t: 0, wrist: [-0.3, 1.1, 0.2]}, {t: seconds * 0.2, wrist: [-0.2, 1.1, 0.3], confident: false},
           {t: seconds * 0.3, wrist: [-0.2, 1.1, 0.3], initialised: false}, {t: seconds * 0.4, wrist: [-0.1, 1.1, 0.3]}],
    right: [{t: 0, wrist: [0.3, 1.1, 0.2]}],
    events: [{t: seconds * 0.1, key: 'space'}, {t: seconds * 0.6, key: 'space'}, ...keys].sort((a, b) => a.t - b.t)
  };
  const motionPath = join(dir, 'motion.json');
  const motionText = JSON.stringify(motion);
  writeFileSync(motionPath, motionText);
  const header = ['frame', 'time', 'Audio/Audio_guide_left.playing', 'Audio/Audio_guide_left.volume', 'Audio/Audio_guide_left.pitch',
                  'Audio/Audio_guide_left.starts', 'Audio/Audio_edge_right_0529.playing', 'Audio/Audio_edge_right_0529.volume',
                  'Audio/Audio_edge_right_0529.pitch', 'Audio/Audio_edge_right_0529.starts', 'Shape.r', 'Shape.g', 'Shape.b', 'Shape.a',
                  'Shape.enabled', 'Readout.text', 'var.distance_l', 'var.distance_r', 'Shape.Explorer.m_isStaying_l[20]'];
  const fd = openSync(join(dir, 'trace.csv'), 'w');
  writeSync(fd, header.join(',') + '\n');
  let rows = [];
  for (let k = 0; k < frames; ++k) {
    const d = distanceLeft(k);
    const guiding = d > 0 && d < 0.5;
    const edge = k % 400 < 20;
    const touching = d <= 0;
    const text = labelText ? labelText(k) : `Left: ${(d * 100).toFixed(3)}cm\n`;
    const label = '"' + text.replaceAll('"', '""') + '"';
    rows.push([k, k / kFps, guiding ? 1 : 0, Math.fround(Math.max(0, 1 - d * 2)), 1, guiding && k % 300 === 0 ? 1 : 0,
               edge ? 1 : 0, 1, 1, edge ? 1 : 0, touching ? 0 : 1, touching ? 0 : 1, 1, 1, 1, label, d,
               Math.fround(0.3 + 0.1 * Math.cos(k / 50)), touching ? 1 : 0].join(','));
    if (rows.length === 4096) { writeSync(fd, rows.join('\n') + '\n'); rows = []; }
  }
  if (rows.length) writeSync(fd, rows.join('\n') + '\n');
  closeSync(fd);
  if (hands) {
    const hfd = openSync(join(dir, 'hands.csv'), 'w');
    const points = ['wrist', 'thumb', 'index', 'middle', 'ring', 'pinky'].flatMap(p => [p + '_x', p + '_y', p + '_z']);
    writeSync(hfd, ['frame', 'time', 'hand', 'tracked', 'confident', ...points, 'contact', 'nearest_tip', 'distance', 'shape'].join(',') + '\n');
    const at = Array(18).fill(0.5).join(',');
    let lines = [];
    for (let k = 0; k < frames; ++k) {
      const d = distanceLeft(k);
      lines.push(`${k},${k / kFps},left,1,1,${at},${d <= 0 ? 1 : 0},index,${d},Shape`);
      lines.push(`${k},${k / kFps},right,1,1,${at},0,thumb,${Math.fround(0.3 + 0.1 * Math.cos(k / 50))},Shape`);
      if (lines.length >= 4096) { writeSync(hfd, lines.join('\n') + '\n'); lines = []; }
    }
    if (lines.length) writeSync(hfd, lines.join('\n') + '\n');
    closeSync(hfd);
  }
  writeFileSync(join(dir, 'debug.log'), '');
  writeFileSync(join(dir, 'errors.log'), 'Shape: Explorer.Update: index error: bone list: index 20 outside a list of 0 (first in frame 3, 2 times)\n');
  writeFileSync(join(dir, 'scene.json'), JSON.stringify({name: 'Synthetic', audio: {playWhilePlaying: 'continue'}, variables: {}, objects: []}));
  const manifest = {
    program: 'sonotouch', version: '0.1.0', command: ['sonotouch', 'run', 'synthetic.json'], complete: true, stoppedBy: null,
    scene: join(dir, 'synthetic.json'), motion: motionPath, seed: 0, fps: kFps, duration: seconds, frames, framesRun: frames,
    now: '2026-01-02T03:04:05.000', nowFrom: '--now', strict: false, componentErrors: 2, unexpectedComponentErrors: 2,
    expectedErrorsMissing: [], audio: null, outputs: [],
    inputs: [{file: motionPath, sha256: createHash('sha256').update(motionText).digest('hex')}]
  };
  writeFileSync(join(dir, 'run.json'), JSON.stringify(manifest, null, 2));
  return {frames};
}
