// The report page's charts: reads the run's series (#report-data, written by
// src/report/ChartData.cpp) and draws them with Vega-Lite; one shared time axis in seconds,
// a cursor that follows the audio player, and a click on any chart seeks the player.
(function () {
  'use strict';
  const data = JSON.parse(document.getElementById('report-data').textContent);
  const fps = data.fps;
  const end = data.frames / fps;
  const player = document.getElementById('player');
  const views = {};

  // Fills that stay apart in grey scale: their lightness runs from dark to light.
  const roleColours = {touch: '#08306b', other: '#525252', edge: '#e6550d', corner: '#41ab5d', guidance: '#9ecae1'};
  const roleNames = {touch: 'touch', other: 'other', edge: 'edge', corner: 'corner', guidance: 'guidance / distance'};
  const width = 'container';
  const kLaneNames = 200; // pixels left of every plot

  function sec(frame) { return frame / fps; }

  function timeAxis(title) {
    return {field: 't0', type: 'quantitative', title: title === false ? null : 'time (s)',
            scale: {domain: [0, end], nice: false, zero: true}, axis: {grid: true}};
  }

  function cursorLayer() {
    return {
      data: {values: [{}]},
      transform: [{calculate: 'cursor', as: 'c'}],
      mark: {type: 'rule', color: '#000', strokeWidth: 1.5},
      encoding: {x: {field: 'c', type: 'quantitative'}}
    };
  }

  function base(title, description, height, layers, subtitle) {
    return {
      $schema: 'https://vega.github.io/schema/vega-lite/v6.json',
      title: subtitle ? {text: title, subtitle: subtitle, anchor: 'start'} : {text: title, anchor: 'start'},
      description: description,
      width: width,
      height: height,
      autosize: {type: 'fit-x', contains: 'padding'},
      params: [{name: 'cursor', value: 0}],
      layer: layers.concat([cursorLayer()]),
      // The same room for lane names in every chart, and legends below it, so that the charts'
      // time axes line up.
      config: {view: {stroke: '#888'}, axis: {labelFontSize: 11, titleFontSize: 12},
               axisY: {minExtent: kLaneNames, maxExtent: kLaneNames, labelLimit: kLaneNames - 10},
               legend: {orient: 'bottom', direction: 'horizontal', columns: 4, labelLimit: 320}}
    };
  }

  // Shared values and traced fields: one line each, steps as the trace holds them.
  function valuesSpec() {
    const rows = [];
    for (const v of data.values) {
      for (const [f, y] of v.points) rows.push({t0: sec(f), value: y, series: v.name});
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
          tooltip: [{field: 'series', title: 'column'}, {field: 't0', title: 'time (s)', format: '.3f'}, {field: 'value'}]
        }
      }], distances ? 'y: the value as the condition writes it (hand distances in metres, animal regions in centimetres)'
                    : 'y: the value as the component writes it');
  }

  // Every audio source that ever played or was started, one lane each: a bar while it plays,
  // as tall as its volume; start requests as black ticks at the lane's top.
  function audioSpec() {
    const lanes = data.sources.length;
    const bars = [], ticks = [], runs = [];
    data.sources.forEach((s, i) => {
      const y = lanes - 1 - i;
      for (const [b, e, v] of s.segments) {
        bars.push({t0: sec(b), t1: sec(e), y0: y + 0.05, y1: y + 0.1 + 0.7 * Math.max(0, Math.min(1, v === null ? 0 : v)),
                   volume: v, source: s.name, role: roleNames[s.role] || s.role});
      }
      for (const [b, e, n] of s.starts) {
        if (e - b === 1) ticks.push({t0: sec(b), y0: y + 0.82, y1: y + 0.98, source: s.name, requests: n});
        else runs.push({t0: sec(b), t1: sec(e), y0: y + 0.85, y1: y + 0.95, source: s.name, requests: n});
      }
    });
    const names = data.sources.map(s => s.name.replace(/^.*\//, ''));
    const yAxis = {type: 'quantitative', scale: {domain: [0, lanes], nice: false, zero: true},
                   axis: {values: names.map((_, i) => lanes - 1 - i + 0.5), labelExpr: JSON.stringify(names) + '[' + (lanes - 1) + ' - floor(datum.value)]',
                          title: null, grid: false, labelOverlap: false, labelBound: false}};
    const roles = Object.keys(roleNames);
    return base('Audio sources', 'When each audio source plays, at what volume, and its start requests', Math.max(60, 30 * lanes), [
      {data: {values: bars}, mark: {type: 'rect'},
       encoding: {x: timeAxis(), x2: {field: 't1'}, y: Object.assign({field: 'y0'}, yAxis), y2: {field: 'y1'},
                  color: {field: 'role', type: 'nominal', title: 'sound', scale: {domain: roles.map(r => roleNames[r]), range: roles.map(r => roleColours[r])}},
                  tooltip: [{field: 'source'}, {field: 't0', title: 'from (s)', format: '.3f'}, {field: 't1', title: 'to (s)', format: '.3f'}, {field: 'volume'}]}},
      {data: {values: ticks}, mark: {type: 'rule', color: '#000', strokeWidth: 1.5},
       encoding: {x: {field: 't0', type: 'quantitative'}, y: Object.assign({field: 'y0'}, yAxis), y2: {field: 'y1'},
                  tooltip: [{field: 'source'}, {field: 't0', title: 'start request at (s)', format: '.3f'}, {field: 'requests'}]}},
      {data: {values: runs}, mark: {type: 'rect', color: '#000'},
       encoding: {x: {field: 't0', type: 'quantitative'}, x2: {field: 't1'}, y: Object.assign({field: 'y0'}, yAxis), y2: {field: 'y1'},
                  tooltip: [{field: 'source'}, {field: 't0', title: 'start requests every frame from (s)', format: '.3f'},
                            {field: 't1', title: 'to (s)', format: '.3f'}, {field: 'requests'}]}}
    ]);
  }

  function colourSpec() {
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

  // Contact (as the summary counts it), lost or uninitialised tracking, and key presses.
  function inputSpec() {
    const spans = [];
    for (const c of data.contacts) {
      if (!c.basis) continue;
      for (const [b, e] of c.spans) spans.push({t0: sec(b), t1: sec(e), lane: c.hand + ' contact', state: 'contact'});
    }
    for (const [hand, b, e, state] of data.tracking || []) spans.push({t0: sec(b), t1: sec(e), lane: hand + ' tracking', state: state});
    const keys = (data.keys || []).map(([f, k]) => ({t0: sec(f), lane: 'keys', key: k}));
    const lanes = ['left contact', 'right contact', 'left tracking', 'right tracking', 'keys'];
    const states = ['contact', 'not confident', 'not initialised'];
    return base('Contact, tracking and keys', 'Spans of contact per hand, lost or uninitialised tracking, and key presses', 130, [
      {data: {values: spans}, mark: {type: 'rect', stroke: '#000', strokeWidth: 0.4},
       encoding: {x: timeAxis(), x2: {field: 't1'}, y: {field: 'lane', type: 'nominal', title: null, scale: {domain: lanes}},
                  color: {field: 'state', type: 'nominal', title: 'state', scale: {domain: states, range: ['#08306b', '#fd8d3c', '#d9d9d9']}},
                  tooltip: [{field: 'lane'}, {field: 'state'}, {field: 't0', title: 'from (s)', format: '.3f'}, {field: 't1', title: 'to (s)', format: '.3f'}]}},
      {data: {values: keys}, mark: {type: 'tick', color: '#000', thickness: 2},
       encoding: {x: {field: 't0', type: 'quantitative'}, y: {field: 'lane', type: 'nominal', scale: {domain: lanes}},
                  tooltip: [{field: 'key'}, {field: 't0', title: 'pressed at (s)', format: '.3f'}]}},
      {data: {values: keys}, mark: {type: 'text', dy: -9, fontSize: 10},
       encoding: {x: {field: 't0', type: 'quantitative'}, y: {field: 'lane', type: 'nominal', scale: {domain: lanes}}, text: {field: 'key'}}}
    ]);
  }

  // Texts are written out only where they fit; ticks and tooltips show every kept change.
  const kWrittenTexts = 40;

  function labelSpec() {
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

  const charts = {values: valuesSpec, audio: audioSpec, colour: colourSpec, input: inputSpec, labels: labelSpec};

  function setCursor(t) {
    for (const v of Object.values(views)) v.signal('cursor', t).runAsync();
  }

  function timeAt(view, event) {
    const canvas = view.container().querySelector('canvas, svg');
    const box = canvas.getBoundingClientRect();
    const x = event.clientX - box.left - view.origin()[0];
    return Math.max(0, Math.min(end, view.scale('x').invert(x)));
  }

  function seek(t) {
    player.currentTime = t;
    setCursor(t);
  }

  const drawn = [];
  for (const el of document.querySelectorAll('[data-chart]')) {
    const name = el.getAttribute('data-chart');
    const chart = charts[name]();
    // Expressions interpreted, not compiled: the page's policy allows no eval.
    drawn.push(vegaEmbed(el, chart, {actions: false, renderer: 'canvas', ast: true, expr: vega.expressionInterpreter}).then(result => {
      views[name] = result.view;
      result.view.addEventListener('click', event => seek(timeAt(result.view, event)));
      el.setAttribute('data-drawn', 'true');
    }).catch(err => {
      el.textContent = 'This chart could not be drawn: ' + err;
      console.error(err);
    }));
  }

  let following = false;
  function follow() {
    setCursor(player.currentTime);
    if (following) requestAnimationFrame(follow);
  }
  player.addEventListener('play', () => { following = true; requestAnimationFrame(follow); });
  player.addEventListener('pause', () => { following = false; setCursor(player.currentTime); });
  player.addEventListener('seeked', () => setCursor(player.currentTime));
  player.addEventListener('timeupdate', () => { if (!following) setCursor(player.currentTime); });

  // For tests and scripts: the views, and where each chart's plot area lies on the page.
  window.sonotouchReport = {
    views: views,
    ready: Promise.all(drawn),
    plotBox: function (name) {
      const view = views[name];
      const canvas = view.container().querySelector('canvas, svg');
      const box = canvas.getBoundingClientRect();
      const [ox, oy] = view.origin();
      return {left: box.left + ox, top: box.top + oy, width: view.width(), height: view.height(), end: end};
    }
  };
})();
