// The report page's charts: reads the run's series (#report-data, written by
// src/report/ChartData.cpp) and draws them with Vega-Lite; one shared time axis in seconds,
// a cursor that follows the audio player, and a click on any chart seeks the player. The
// strip of the whole run above the charts holds a brush (an interval selection): the time it
// spans is the x scale's domain of every chart, as are the times typed beside it. The 3D view
// (view3d.js) beside the charts shows the cursor's frame; its time slider seeks as a click does.
// The cursor is a line over each plot, not a Vega mark: moving it is a style write, where a
// Vega mark would cost a redraw of its chart, too dear to follow the audio every frame.
(function () {
  'use strict';
  const data = JSON.parse(document.getElementById('report-data').textContent);
  const fps = data.fps;
  const end = data.frames / fps;
  const player = document.getElementById('player');
  const views = {};  // every view, the strip's too: each has a cursor
  const charts = {}; // the charts whose time axis follows the range
  let range = [0, end];

  // Fills that stay apart in grey scale: their lightness runs from dark to light.
  const roleColours = {touch: '#08306b', other: '#525252', edge: '#e6550d', corner: '#41ab5d', guidance: '#9ecae1'};
  const roleNames = {touch: 'touch', other: 'other', edge: 'edge', corner: 'corner', guidance: 'guidance / distance'};
  const width = 'container';
  const kLaneNames = 200;  // pixels left of every plot
  const kVolumeScale = 30; // pixels right of every plot: the audio lanes' volume scale
  const kPadding = 5;
  const kCursorWidth = 1.5; // px, as in report.css
  const kKeyFont = 10;
  const kKeyRows = 2;      // key names above and below their ticks
  // Bars of an audio lane: volume 0 at its foot (lane + 0.1), volume 1 at lane + 0.8.
  const kVolumeFoot = 0.1, kVolumeSpan = 0.7;

  function sec(frame) { return frame / fps; }

  // The chart's time axis: the range shown (the whole run until the brush says otherwise).
  function timeAxis(title) {
    return {field: 't0', type: 'quantitative', title: title === false ? null : 'time (s)',
            scale: {domain: {expr: 'range'}, nice: false, zero: false}, axis: {grid: true}};
  }

  // Marks outside the range shown stay inside the plot.
  function clipped(layer) {
    layer.mark = Object.assign({clip: true}, typeof layer.mark === 'string' ? {type: layer.mark} : layer.mark);
    return layer;
  }

  function base(title, description, height, layers, subtitle, {volumeScale = false, extra = {}} = {}) {
    return Object.assign({
      $schema: 'https://vega.github.io/schema/vega-lite/v6.json',
      title: subtitle ? {text: title, subtitle: subtitle, anchor: 'start'} : {text: title, anchor: 'start'},
      description: description,
      width: width,
      height: height,
      autosize: {type: 'fit-x', contains: 'padding'},
      // The same room right of every plot as the audio chart's volume scale takes.
      padding: {left: kPadding, top: kPadding, bottom: kPadding, right: kPadding + (volumeScale ? 0 : kVolumeScale)},
      params: [{name: 'range', value: range}],
      layer: layers.map(clipped),
      // The same room for lane names in every chart, and legends below it, so that the charts'
      // time axes line up.
      config: {view: {stroke: '#888'}, axis: {labelFontSize: 11, titleFontSize: 12},
               axisY: {minExtent: kLaneNames, maxExtent: kLaneNames, labelLimit: kLaneNames - 10},
               legend: {orient: 'bottom', direction: 'horizontal', columns: 4, labelLimit: 320}}
    }, extra);
  }

  // Shared values and traced fields: one line each, steps as the trace holds them. A per-hand
  // pair's index is named by its hand (disToShape[left]).
  function valuesChart() {
    const rows = [];
    for (const v of data.values) {
      for (const [f, y] of v.points) rows.push({t0: sec(f), value: y, series: v.label, column: v.name});
    }
    const distances = data.values.filter(v => v.distance).length;
    return base('Published values', 'Shared values (var.*) and traced component fields over time',
      220, [{
        data: {values: rows},
        mark: {type: 'line', interpolate: 'step-after', strokeWidth: 1.6},
        encoding: {
          x: timeAxis(),
          y: {field: 'value', type: 'quantitative', title: null},
          color: {field: 'series', type: 'nominal', title: 'column', scale: {scheme: 'dark2'}},
          strokeDash: {field: 'series', type: 'nominal', title: 'column'},
          tooltip: [{field: 'column'}, {field: 't0', title: 'time (s)', format: '.3f'}, {field: 'value'}]
        }
      }], distances ? 'y: the value as the condition writes it (hand distances in metres, animal regions in centimetres)'
                    : 'y: the value as the component writes it');
  }

  // Each hand's nearest fingertip distance to the shape (hands.csv), the same for every
  // condition; 0 is the surface, below it inside. A gap where the hand was not measured.
  function distanceChart() {
    const rows = [];
    for (const d of data.distances || []) {
      for (const [f, y] of d.points) rows.push({t0: sec(f), distance: y, hand: d.hand});
    }
    return base('Nearest distance to the shape', "Each hand's nearest fingertip distance to the explored shape's surface over time",
      160, [{
        data: {values: rows},
        mark: {type: 'line', interpolate: 'step-after', strokeWidth: 1.6},
        encoding: {
          x: timeAxis(),
          y: {field: 'distance', type: 'quantitative', title: null},
          color: {field: 'hand', type: 'nominal', title: 'hand', scale: {domain: ['left', 'right'], range: ['#08306b', '#e6550d']}},
          strokeDash: {field: 'hand', type: 'nominal', title: 'hand', scale: {domain: ['left', 'right'], range: [[1, 0], [6, 3]]}},
          tooltip: [{field: 'hand'}, {field: 't0', title: 'time (s)', format: '.3f'}, {field: 'distance', title: 'distance (m)'}]
        }
      }, {
        data: {values: [{y: 0}]},
        mark: {type: 'rule', color: '#888', strokeDash: [2, 2]},
        encoding: {y: {field: 'y', type: 'quantitative'}}
      }], 'y: hands.csv distance in metres, the nearest fingertip; below 0 inside the shape');
  }

  // Every audio source heard at some point, one lane each: a bar while it plays, as tall as its
  // volume on the scale at the right; start requests as black ticks at the lane's top.
  function audioChart() {
    const lanes = data.sources.length;
    const bars = [], ticks = [], runs = [];
    data.sources.forEach((s, i) => {
      const y = lanes - 1 - i;
      for (const [b, e, v] of s.segments) {
        bars.push({t0: sec(b), t1: sec(e), y0: y + 0.05, y1: y + kVolumeFoot + kVolumeSpan * Math.max(0, Math.min(1, v === null ? 0 : v)),
                   volume: v, source: s.label, column: s.name, role: roleNames[s.role] || s.role});
      }
      for (const [b, e, n] of s.starts) {
        if (e - b === 1) ticks.push({t0: sec(b), y0: y + 0.82, y1: y + 0.98, source: s.label, requests: n});
        else runs.push({t0: sec(b), t1: sec(e), y0: y + 0.85, y1: y + 0.95, source: s.label, requests: n});
      }
    });
    const names = data.sources.map(s => s.label);
    const scale = {domain: [0, lanes], nice: false, zero: true};
    const laneAxis = {values: names.map((_, i) => lanes - 1 - i + 0.5), labelExpr: JSON.stringify(names) + '[' + (lanes - 1) + ' - floor(datum.value)]',
                      title: null, grid: false, labelOverlap: false, labelBound: false};
    // Volume 0, 0.5 and 1 of every lane; the middle one unlabelled.
    const levels = [];
    for (let y = 0; y < lanes; ++y) for (const v of [0, 0.5, 1]) levels.push(y + kVolumeFoot + kVolumeSpan * v);
    const volumeAxis = {orient: 'right', values: levels, title: null, grid: true, gridColor: '#e4e4e4', gridDash: [2, 2],
                        labelExpr: `['0', '', '1'][round((datum.value - floor(datum.value) - ${kVolumeFoot}) / ${kVolumeSpan / 2})]`,
                        labelFontSize: 9, tickSize: 3, labelOverlap: false, labelBound: false,
                        // The other charts' frame takes 1 px past their padding's room; this axis covers it.
                        minExtent: kVolumeScale + 1, maxExtent: kVolumeScale + 1};
    const y = {type: 'quantitative', scale: scale, axis: null};
    const roles = Object.keys(roleNames);
    return base('Audio sources', 'When each audio source plays, at what volume, and its start requests', Math.max(60, 36 * lanes), [
      {data: {values: bars}, mark: {type: 'rect'},
       encoding: {x: timeAxis(), x2: {field: 't1'}, y: Object.assign({field: 'y0'}, y, {axis: laneAxis}), y2: {field: 'y1'},
                  color: {field: 'role', type: 'nominal', title: 'sound', scale: {domain: roles.map(r => roleNames[r]), range: roles.map(r => roleColours[r])}},
                  tooltip: [{field: 'source'}, {field: 'column', title: 'trace column'}, {field: 't0', title: 'from (s)', format: '.3f'},
                            {field: 't1', title: 'to (s)', format: '.3f'}, {field: 'volume'}]}},
      {data: {values: ticks}, mark: {type: 'rule', color: '#000', strokeWidth: 1.5},
       encoding: {x: {field: 't0', type: 'quantitative'}, y: Object.assign({field: 'y0'}, y), y2: {field: 'y1'},
                  tooltip: [{field: 'source'}, {field: 't0', title: 'start request at (s)', format: '.3f'}, {field: 'requests'}]}},
      {data: {values: runs}, mark: {type: 'rect', color: '#000'},
       encoding: {x: {field: 't0', type: 'quantitative'}, x2: {field: 't1'}, y: Object.assign({field: 'y0'}, y), y2: {field: 'y1'},
                  tooltip: [{field: 'source'}, {field: 't0', title: 'start requests every frame from (s)', format: '.3f'},
                            {field: 't1', title: 'to (s)', format: '.3f'}, {field: 'requests'}]}},
      // The volume scale: an axis of its own on the lanes' scale.
      {data: {values: []}, mark: {type: 'rule'}, encoding: {y: Object.assign({field: 'y0'}, y, {axis: volumeAxis})}}
    ], 'bar height: the volume, 0 to 1 on the scale at the right', {volumeScale: true, extra: {resolve: {axis: {y: 'independent'}}}});
  }

  function colourChart() {
    const rows = [];
    for (const r of data.colours) {
      for (const [b, e, c] of r.segments) rows.push({t0: sec(b), t1: sec(e), lane: r.name, colour: c === 'off' ? '#ffffff' : c, shown: c === 'off' ? 'renderer off' : c});
    }
    return base('Shape colour', 'The material colour of each renderer over time', Math.max(30, 30 * data.colours.length), [{
      data: {values: rows},
      mark: {type: 'rect', stroke: '#444', strokeWidth: 0.3},
      encoding: {x: timeAxis(), x2: {field: 't1'}, y: {field: 'lane', type: 'nominal', title: null},
                 color: {field: 'colour', type: 'nominal', scale: null},
                 tooltip: [{field: 'lane', title: 'renderer'}, {field: 'shown', title: 'colour'}, {field: 't0', title: 'from (s)', format: '.3f'}, {field: 't1', title: 'to (s)', format: '.3f'}]}
    }]);
  }

  const keys = (data.keys || []).map(([f, k]) => ({t0: sec(f), key: k}));

  // Key names written where they fit at the current range and plot width: each in the first
  // of kKeyRows rows (above, then below its tick) where it does not overlap the name before;
  // a name that fits in neither is left out (its tick and tooltip stay).
  let measure = null;
  function keyLabels(plotWidth) {
    if (!measure) {
      const context = document.createElement('canvas').getContext('2d');
      context.font = `${kKeyFont}px sans-serif`;
      measure = text => context.measureText(text).width;
    }
    const [lo, hi] = range;
    const rightEdges = new Array(kKeyRows).fill(-Infinity);
    const out = [];
    for (const k of keys) {
      if (k.t0 < lo || k.t0 > hi) continue;
      const x = (k.t0 - lo) / (hi - lo) * plotWidth;
      const row = rightEdges.findIndex(r => r + 4 <= x);
      if (row < 0) continue;
      rightEdges[row] = x + 2 + measure(k.key);
      out.push({t0: k.t0, key: k.key, row: row});
    }
    return out;
  }

  // Contact (as the summary counts it), lost or uninitialised tracking, and key presses.
  function inputChart() {
    const spans = [];
    for (const c of data.contacts) {
      if (!c.basis) continue;
      for (const [b, e] of c.spans) spans.push({t0: sec(b), t1: sec(e), lane: c.hand + ' contact', state: 'contact'});
    }
    for (const [hand, b, e, state] of data.tracking || []) spans.push({t0: sec(b), t1: sec(e), lane: hand + ' tracking', state: state});
    const rows = keys.map(k => Object.assign({lane: 'keys'}, k));
    const lanes = ['left contact', 'right contact', 'left tracking', 'right tracking', 'keys'];
    const states = ['contact', 'not confident', 'not initialised'];
    const lane = {field: 'lane', type: 'nominal', scale: {domain: lanes}};
    const label = (row, dy) => ({data: {name: 'keyLabels'}, transform: [{filter: `datum.row === ${row}`}, {calculate: "'keys'", as: 'lane'}],
                                 mark: {type: 'text', align: 'left', baseline: 'middle', dx: 2, dy: dy, fontSize: kKeyFont},
                                 encoding: {x: {field: 't0', type: 'quantitative'}, y: lane, text: {field: 'key'}}});
    return base('Contact, tracking and keys', 'Spans of contact per hand, lost or uninitialised tracking, and key presses', 160, [
      {data: {values: spans}, mark: {type: 'rect', stroke: '#000', strokeWidth: 0.4},
       encoding: {x: timeAxis(), x2: {field: 't1'}, y: Object.assign({title: null}, lane),
                  color: {field: 'state', type: 'nominal', title: 'state', scale: {domain: states, range: ['#08306b', '#fd8d3c', '#d9d9d9']}},
                  tooltip: [{field: 'lane'}, {field: 'state'}, {field: 't0', title: 'from (s)', format: '.3f'}, {field: 't1', title: 'to (s)', format: '.3f'}]}},
      {data: {values: rows}, mark: {type: 'tick', color: '#000', thickness: 2, size: 8},
       encoding: {x: {field: 't0', type: 'quantitative'}, y: lane,
                  tooltip: [{field: 'key'}, {field: 't0', title: 'pressed at (s)', format: '.3f'}]}},
      label(0, -9), label(1, 9)
    ], keys.length ? 'key names written where they fit; every press has its tick (hover for its key)' : null,
    {extra: {datasets: {keyLabels: keyLabels(estimatedPlotWidth())}}});
  }

  function estimatedPlotWidth() {
    const main = document.querySelector('main');
    return Math.max(100, (main ? main.clientWidth : 800) - kLaneNames - kVolumeScale - 2 * kPadding);
  }

  // Texts are written out only where they fit; ticks and tooltips show every kept change.
  const kWrittenTexts = 40;

  function labelChart() {
    const rows = [];
    const written = data.labels.every(l => l.marks.length <= kWrittenTexts);
    for (const l of data.labels) {
      for (const [f, text] of l.marks) rows.push({t0: sec(f), lane: l.name, text: text.split('\n')[0], full: text});
    }
    return base('Label texts', 'Each text label where its text changes', Math.max(40, 40 * data.labels.length), [
      {data: {values: rows}, mark: {type: 'tick', color: '#555'},
       encoding: {x: timeAxis(), y: {field: 'lane', type: 'nominal', title: null},
                  tooltip: [{field: 'lane', title: 'label'}, {field: 't0', title: 'from (s)', format: '.3f'}, {field: 'full', title: 'text'}]}},
      {data: {values: written ? rows : []}, mark: {type: 'text', align: 'left', dx: 3, dy: -8, fontSize: 10, limit: 160},
       encoding: {x: {field: 't0', type: 'quantitative'}, y: {field: 'lane', type: 'nominal'}, text: {field: 'text'}}}
    ]);
  }

  // The whole run at a glance, always: each hand's contact and the key presses; the brush on
  // it sets the range of every chart.
  function zoomChart() {
    const spans = [];
    for (const c of data.contacts) {
      if (!c.basis) continue;
      for (const [b, e] of c.spans) spans.push({t0: sec(b), t1: sec(e), lane: c.hand});
    }
    const lane = {field: 'lane', type: 'nominal', title: null, scale: {domain: ['left', 'right']}, axis: {labelExpr: "datum.value + ' contact'"}};
    const chart = base(null, 'The whole run: drag across it to choose the time every chart shows', 24, [
      {data: {values: spans}, params: [{name: 'brush', select: {type: 'interval', encodings: ['x']}}],
       mark: {type: 'rect', color: '#08306b'},
       encoding: {x: {field: 't0', type: 'quantitative', title: null, scale: {domain: [0, end], nice: false, zero: false}}, x2: {field: 't1'}, y: lane}},
      {data: {values: keys}, mark: {type: 'rule', color: '#999', strokeWidth: 0.8}, encoding: {x: {field: 't0', type: 'quantitative'}}}
    ]);
    delete chart.title;
    chart.params = chart.params.filter(p => p.name !== 'range');
    return chart;
  }

  const chartMakers = {values: valuesChart, distance: distanceChart, audio: audioChart, colour: colourChart, input: inputChart, labels: labelChart};

  // ---- the cursor: one line element over each view's plot ----
  // Where a view's canvas lies in its element, read when the element's size changes; the
  // plot's origin, width and x scale are the view's own, read each time the lines move (no
  // layout), so that a new range or width moves them with the next draw.
  const cursors = {}; // name -> {view, line, left, top, shown, x, y, height}
  let cursorTime = 0;

  function attachCursor(name, view, el) {
    const line = document.createElement('div');
    line.className = 'cursor-line';
    line.setAttribute('aria-hidden', 'true');
    el.appendChild(line);
    const c = cursors[name] = {view, line, left: 0, top: 0, shown: null, x: NaN, y: NaN, height: NaN};
    const measure = () => {
      const canvas = el.querySelector('canvas, svg');
      if (!canvas) return;
      const box = canvas.getBoundingClientRect(), outer = el.getBoundingClientRect();
      c.left = box.left - outer.left - el.clientLeft;
      c.top = box.top - outer.top - el.clientTop;
      placeCursor(c, cursorTime);
    };
    measure();
    // The view redraws itself for a new width; the line follows once it has.
    view.addSignalListener('width', () => view.runAsync().then(measure));
    if (typeof ResizeObserver === 'function') new ResizeObserver(measure).observe(el);
  }

  function placeCursor(c, t) {
    const view = c.view, scale = view.scale('x');
    const [lo, hi] = scale.domain();
    const shown = t >= lo && t <= hi;
    if (shown !== c.shown) {
      c.line.style.visibility = shown ? 'visible' : 'hidden';
      c.shown = shown;
    }
    if (!shown) return;
    const [ox, oy] = view.origin(), padding = view.padding();
    const x = c.left + ox + padding.left + scale(t), y = c.top + oy + padding.top, height = view.height();
    if (height !== c.height) {
      c.line.style.height = height + 'px';
      c.height = height;
    }
    if (x !== c.x || y !== c.y) {
      // Centred on the time, as a rule of the line's width would be.
      c.line.style.transform = `translate(${x - kCursorWidth / 2}px, ${y}px)`;
      c.x = x;
      c.y = y;
    }
  }

  function drawCursors(t) {
    cursorTime = t;
    for (const c of Object.values(cursors)) placeCursor(c, t);
  }

  function setCursor(t) {
    drawCursors(t);
    if (view3d) view3d.show(t);
  }

  function timeAt(view, event) {
    const canvas = view.container().querySelector('canvas, svg');
    const box = canvas.getBoundingClientRect();
    // The origin leaves out the padding.
    const x = event.clientX - box.left - view.origin()[0] - view.padding().left;
    return Math.max(0, Math.min(end, view.scale('x').invert(x)));
  }

  function seek(t) {
    player.currentTime = t;
    setCursor(t);
  }

  // The range shown: applied to the charts once per animation frame however often the brush
  // moves; `fromBrush` leaves the brush as the user drew it.
  const fromField = document.getElementById('zoom-from');
  const toField = document.getElementById('zoom-to');
  let pending = null;
  function same(a, b) { return Math.abs(a[0] - b[0]) <= 1e-9 * end && Math.abs(a[1] - b[1]) <= 1e-9 * end; }

  function setRange(next, fromBrush) {
    const lo = Math.max(0, Math.min(end, next[0])), hi = Math.max(0, Math.min(end, next[1]));
    range = hi > lo ? [lo, hi] : [0, end];
    if (fromField) fromField.value = range[0].toFixed(3);
    if (toField) toField.value = range[1].toFixed(3);
    if (!fromBrush && views.zoom) {
      const whole = same(range, [0, end]);
      const x = views.zoom.scale('x');
      views.zoom.signal('brush_x', whole ? [0, 0] : [x(range[0]), x(range[1])]).runAsync();
    }
    if (pending === null) pending = requestAnimationFrame(applyRange);
  }

  function applyRange() {
    pending = null;
    const updates = [];
    for (const [name, view] of Object.entries(charts)) {
      view.signal('range', range);
      if (name === 'input') view.data('keyLabels', keyLabels(view.width()));
      updates.push(view.runAsync());
    }
    return Promise.all(updates).then(() => drawCursors(cursorTime));
  }

  function embed(el, chart) {
    // Expressions interpreted, not compiled: the page's policy allows no eval.
    return vegaEmbed(el, chart, {actions: false, renderer: 'canvas', ast: true, expr: vega.expressionInterpreter});
  }

  const drawn = [];
  for (const el of document.querySelectorAll('[data-chart]')) {
    const name = el.getAttribute('data-chart');
    drawn.push(embed(el, chartMakers[name]()).then(result => {
      views[name] = charts[name] = result.view;
      attachCursor(name, result.view, el);
      result.view.addEventListener('click', event => seek(timeAt(result.view, event)));
      if (name === 'input') {
        // Names are placed for the plot's real width, and again when it changes.
        const place = () => result.view.data('keyLabels', keyLabels(result.view.width())).runAsync();
        result.view.addSignalListener('width', place);
        place();
      }
      el.setAttribute('data-drawn', 'true');
    }).catch(err => {
      el.textContent = 'This chart could not be drawn: ' + err;
      console.error(err);
    }));
  }

  const strip = document.querySelector('[data-zoom]');
  if (strip) {
    drawn.push(embed(strip, zoomChart()).then(result => {
      views.zoom = result.view;
      attachCursor('zoom', result.view, strip);
      result.view.addSignalListener('brush_t0', (_, t) => {
        const next = Array.isArray(t) ? [Math.min(t[0], t[1]), Math.max(t[0], t[1])] : [0, end];
        if (!same(next, range)) setRange(next, true);
      });
      strip.setAttribute('data-drawn', 'true');
    }).catch(err => {
      strip.textContent = 'The time strip could not be drawn: ' + err;
      console.error(err);
    }));
  }

  function typedRange() {
    const lo = Number(fromField.value), hi = Number(toField.value);
    if (Number.isFinite(lo) && Number.isFinite(hi) && hi > lo) setRange([lo, hi], false);
    else setRange(range, false);
  }
  if (fromField && toField) {
    fromField.addEventListener('change', typedRange);
    toField.addEventListener('change', typedRange);
  }
  const whole = document.getElementById('zoom-whole');
  if (whole) whole.addEventListener('click', () => setRange([0, end], false));

  // While the audio plays the 3D view and every cursor line move every animation frame.
  let following = false;
  function follow() {
    setCursor(player.currentTime);
    if (following) requestAnimationFrame(follow);
  }
  player.addEventListener('play', () => { following = true; requestAnimationFrame(follow); });
  player.addEventListener('pause', () => { following = false; setCursor(player.currentTime); });
  player.addEventListener('seeked', () => setCursor(player.currentTime));
  player.addEventListener('timeupdate', () => { if (!following) setCursor(player.currentTime); });

  // ---- the 3D view: scene.glb and capsules.bin (inlined), the trace's colours and tones ----
  function bytesOf(id) {
    const text = document.getElementById(id).textContent.trim();
    if (Uint8Array.fromBase64) return Uint8Array.fromBase64(text).buffer;
    const s = atob(text);
    const out = new Uint8Array(s.length);
    for (let i = 0; i < s.length; ++i) out[i] = s.charCodeAt(i);
    return out.buffer;
  }

  // capsules.bin (docs/analysis.md): a header with each hand's capsule rules, then one record
  // per frame: per hand flags, nearest fingertip, cues, and 24 bones as int16 steps of `unit`.
  function readCapsules(buffer) {
    const dv = new DataView(buffer);
    const header = dv.getUint32(12, true), frameBytes = dv.getUint32(20, true), bones = dv.getUint32(24, true);
    const unit = dv.getFloat32(28, true);
    const handBytes = frameBytes / 2;
    const rules = [0, 1].map(h => Array.from({length: bones}, (_, c) => {
      const at = 32 + (h * bones + c) * 20;
      return {from: dv.getInt32(at, true), to: dv.getInt32(at + 4, true), reach: dv.getFloat32(at + 8, true),
              tip: dv.getFloat32(at + 12, true), radius: dv.getFloat32(at + 16, true)};
    }));
    const frames = (buffer.byteLength - header) / frameBytes;
    function record(frame, side) {
      const at = header + frame * frameBytes + side * handBytes;
      const flags = dv.getUint8(at);
      const points = new Int16Array(buffer, at + 4, 3 * bones);
      const p = i => [points[3 * i] * unit, points[3 * i + 1] * unit, points[3 * i + 2] * unit];
      return {present: (flags & 1) !== 0, tracked: (flags & 2) !== 0, confident: (flags & 4) !== 0,
              nearestTip: dv.getUint8(at + 1) === 255 ? -1 : dv.getUint8(at + 1), cues: dv.getUint8(at + 2), point: p};
    }
    // Each capsule's core from the bones by its rule; radius last.
    function capsules(r, side) {
      const out = new Float32Array(7 * bones);
      rules[side].forEach((rule, c) => {
        const f = r.point(rule.from), t = r.point(rule.to);
        let a, b;
        if (rule.tip > 0) {
          const d = [f[0] - t[0], f[1] - t[1], f[2] - t[2]];
          const length = Math.hypot(d[0], d[1], d[2]);
          const k = length <= rule.tip ? 1 : rule.tip / length;
          a = [t[0] + k * d[0], t[1] + k * d[1], t[2] + k * d[2]];
          b = t;
        } else {
          a = f;
          b = [f[0] + rule.reach * (t[0] - f[0]), f[1] + rule.reach * (t[1] - f[1]), f[2] + rule.reach * (t[2] - f[2])];
        }
        out.set([a[0], a[1], a[2], b[0], b[1], b[2], rule.radius], 7 * c);
      });
      return out;
    }
    return {frames, record, capsules};
  }

  const kTipBones = [19, 20, 21, 22, 23];
  const kTipNames = ['thumb', 'index', 'middle', 'ring', 'pinky'];
  const kCueSeconds = 0.4;
  // The last entry whose frame is at or before `frame`, in a list sorted by frame.
  function lastAtOrBefore(list, frame, key) {
    let lo = 0, hi = list.length - 1, found = -1;
    while (lo <= hi) {
      const mid = (lo + hi) >> 1;
      if (key(list[mid]) <= frame) { found = mid; lo = mid + 1; } else hi = mid - 1;
    }
    return found;
  }

  function makeView3d(el) {
    const probe = document.createElement('canvas');
    if (!(probe.getContext('webgl2') || probe.getContext('webgl'))) {
      el.replaceWith(Object.assign(document.createElement('p'), {className: 'note', id: 'view3d-none',
        textContent: 'The 3D view is not shown: this browser gives the page no WebGL.'}));
      return null;
    }
    const viewData = JSON.parse(document.getElementById('view-data').textContent);
    const caps = readCapsules(bytesOf('view-capsules'));
    const view = sonotouchView3d.createView(el, {glb: bytesOf('view-glb')});
    const slider = document.getElementById('view3d-time');
    const at = document.getElementById('view3d-at');
    const sides = ['left', 'right'];

    function frameAt(f) {
      const frame = {frame: f, time: f / fps, hands: {}, colours: {}, enabled: {}, tones: [], cues: []};
      const records = sides.map((side, h) => caps.record(f, h));
      records.forEach((r, h) => {
        if (!r.present) return;
        frame.hands[sides[h]] = {tracked: r.tracked, confident: r.confident, capsules: caps.capsules(r, h),
                                 tips: kTipBones.map(b => r.point(b)), nearestTip: r.nearestTip};
      });
      for (const c of viewData.colours) {
        const i = lastAtOrBefore(c.changes, f, x => x[0]);
        if (i < 0) continue;
        const [, r, g, b, a, on] = c.changes[i];
        frame.colours[c.path] = [r, g, b, a];
        frame.enabled[c.path] = on > 0.5;
      }
      for (const t of viewData.tones) {
        const i = lastAtOrBefore(t.spans, f, x => x[0]);
        if (i < 0 || t.spans[i][1] <= f) continue;
        const side = sides.indexOf(t.hand);
        const finger = t.finger >= 0 ? t.finger : records[side].nearestTip;
        if (finger >= 0) frame.tones.push(t.hand + '.' + kTipNames[finger]);
      }
      // Cues of the last kCueSeconds, each where its hand's nearest fingertip was then.
      for (let g = Math.max(0, f - Math.ceil(kCueSeconds * fps)); g <= f; ++g) {
        sides.forEach((side, h) => {
          const r = g === f ? records[h] : caps.record(g, h);
          if (!r.cues || !r.present) return;
          const at = r.point(kTipBones[Math.max(0, r.nearestTip)]);
          if (r.cues & 1) frame.cues.push({kind: 'edge', hand: side, at, age: (f - g) / fps});
          if (r.cues & 2) frame.cues.push({kind: 'corner', hand: side, at, age: (f - g) / fps});
        });
      }
      return frame;
    }

    let shown = -1;
    function showFrame(f) {
      f = Math.max(0, Math.min(caps.frames - 1, f));
      if (f === shown) return;
      shown = f;
      view.setFrame(frameAt(f));
      slider.value = String(f);
      at.textContent = (f / fps).toFixed(3) + ' s';
    }
    slider.addEventListener('input', () => seek(Number(slider.value) / fps));
    for (const b of document.querySelectorAll('[data-camera]')) b.addEventListener('click', () => view.setCamera(b.getAttribute('data-camera')));
    window.addEventListener('resize', () => view.resize());
    showFrame(0);
    // Frame k is the time k / fps: the cursor shows the frame that began at or before it. The
    // player keeps a time it was given to about an audio sample, which may fall just short.
    return {view, frameAt, show: t => showFrame(Math.floor(t * fps + 0.01)), frame: () => shown};
  }

  let view3d = null;
  const viewEl = document.getElementById('view3d');
  if (viewEl) {
    try {
      view3d = makeView3d(viewEl);
    } catch (err) {
      viewEl.textContent = 'The 3D view could not be drawn: ' + err;
      console.error(err);
    }
  }

  // For tests and scripts: the views, where each chart's plot area lies on the page, the range
  // every chart shows, and a way to set it as the controls do; the cursor's time.
  window.sonotouchReport = {
    views: views,
    ready: Promise.all(drawn).then(() => applyRange()).then(() => undefined),
    plotBox: function (name) {
      const view = views[name];
      const canvas = view.container().querySelector('canvas, svg');
      const box = canvas.getBoundingClientRect();
      const [ox, oy] = view.origin();
      const padding = view.padding();
      return {left: box.left + ox + padding.left, top: box.top + oy + padding.top, width: view.width(), height: view.height(), end: end};
    },
    range: () => range.slice(),
    cursor: () => cursorTime,
    view3d: view3d,
    seek: seek,
    setRange: r => { setRange(r, false); return applyRange().then(() => undefined); }
  };
})();
