// The study page: reads #study-data (written by src/report/StudyPage.cpp) and draws, for the
// chosen motion, one lane per condition (each hand's distance, its guidance volume and its edge
// and corner cues) with the condition's player; every player moves one shared cursor, and a
// click on a lane seeks every player there. Below, the chosen measure of every run and hand as
// one strip per condition.
(function () {
  'use strict';
  const data = JSON.parse(document.getElementById('study-data').textContent);
  const lanesEl = document.getElementById('lanes');
  const groupSelect = document.getElementById('group');
  const measureSelect = document.getElementById('measure');
  const handColours = {left: '#1f77b4', right: '#d62728'};
  let laneViews = [];  // {view, end}
  let players = [];
  let cursor = 0;

  function embed(el, chart) {
    // Expressions interpreted, not compiled: the page's policy allows no eval.
    return vegaEmbed(el, chart, {actions: false, renderer: 'canvas', ast: true, expr: vega.expressionInterpreter});
  }

  function laneChart(lane) {
    const fps = lane.fps, end = lane.frames / fps;
    const lines = [], volumes = [], cues = [];
    for (const hand of ['left', 'right']) {
      for (const [f, v] of lane.distance[hand]) lines.push({t: f / fps, value: v, hand: hand});
      for (const [f, v] of lane.volume[hand]) volumes.push({t: f / fps, value: v, hand: hand});
      for (const f of lane.edge[hand]) cues.push({t: f / fps, hand: hand, kind: 'edge'});
      for (const f of lane.corner[hand]) cues.push({t: f / fps, hand: hand, kind: 'corner'});
    }
    // One point at the run's end keeps a line's last step drawn to it.
    const x = {field: 't', type: 'quantitative', title: 'time (s)', scale: {domain: [0, end], nice: false, zero: false}};
    const colour = {field: 'hand', type: 'nominal', scale: {domain: ['left', 'right'], range: [handColours.left, handColours.right]}, title: 'hand'};
    const layers = [
      {data: {values: lines}, mark: {type: 'line', interpolate: 'step-after', clip: true},
       encoding: {x: x, y: {field: 'value', type: 'quantitative', title: 'distance (m)'}, color: colour}},
      {data: {values: volumes}, mark: {type: 'line', interpolate: 'step-after', strokeDash: [4, 3], clip: true},
       encoding: {x: x, y: {field: 'value', type: 'quantitative', title: 'guidance volume', scale: {domain: [0, 1]}}, color: colour}},
      {data: {values: cues}, mark: {type: 'tick', orient: 'vertical', thickness: 2, clip: true},
       encoding: {x: x, y: {value: 6}, color: colour, shape: {field: 'kind', type: 'nominal'},
                  tooltip: [{field: 'kind'}, {field: 'hand'}, {field: 't', title: 'time (s)', format: '.3f'}]}},
      {data: {values: [{}]}, transform: [{calculate: 'cursor', as: 'c'}],
       mark: {type: 'rule', color: '#000', strokeWidth: 1.5, clip: true}, encoding: {x: {field: 'c', type: 'quantitative'}}}
    ];
    return {
      $schema: 'https://vega.github.io/schema/vega-lite/v6.json',
      description: lane.condition + ': distance, guidance volume and cues over time',
      width: 'container', height: 120, autosize: {type: 'fit-x', contains: 'padding'},
      params: [{name: 'cursor', value: cursor}],
      layer: layers,
      resolve: {scale: {y: 'independent'}},
      config: {view: {stroke: '#888'}, legend: {orient: 'bottom', direction: 'horizontal'}}
    };
  }

  function setCursor(t) {
    cursor = t;
    for (const l of laneViews) l.view.signal('cursor', t).runAsync();
  }

  function timeAt(view, event, end) {
    const canvas = view.container().querySelector('canvas, svg');
    const box = canvas.getBoundingClientRect();
    const x = event.clientX - box.left - view.origin()[0] - view.padding().left;
    return Math.max(0, Math.min(end, view.scale('x').invert(x)));
  }

  function seekAll(t) {
    for (const p of players) {
      if (p.getAttribute('src')) p.currentTime = t;
    }
    setCursor(t);
  }

  let following = null;
  function follow() {
    if (!following) return;
    setCursor(following.currentTime);
    requestAnimationFrame(follow);
  }

  function showGroup(index) {
    for (const l of laneViews) l.view.finalize();
    laneViews = [];
    players = [];
    lanesEl.textContent = '';
    const group = data.groups[index];
    if (!group) return Promise.resolve();
    const drawn = [];
    group.lanes.forEach((lane, i) => {
      const section = document.createElement('section');
      section.className = 'lane';
      section.setAttribute('data-condition', lane.condition);
      const title = document.createElement('h3');
      title.textContent = lane.condition + ' ';
      const link = document.createElement('a');
      link.href = lane.folder + '/run.json';
      link.textContent = '(run)';
      title.appendChild(link);
      section.appendChild(title);
      const player = document.createElement('audio');
      player.controls = true;
      player.preload = 'metadata';
      if (lane.audio) player.src = lane.folder + '/audio.wav';
      player.setAttribute('data-lane', String(i));
      player.addEventListener('play', () => {
        // One cursor: the other players pause while this one plays.
        for (const p of players) if (p !== player) p.pause();
        following = player;
        requestAnimationFrame(follow);
      });
      player.addEventListener('pause', () => { if (following === player) following = null; setCursor(player.currentTime); });
      player.addEventListener('seeked', () => setCursor(player.currentTime));
      players.push(player);
      section.appendChild(player);
      const view = document.createElement('div');
      view.className = 'view';
      view.setAttribute('role', 'img');
      view.setAttribute('aria-label', lane.condition + ': each hand\'s distance to the shape, guidance volume and cues over time');
      section.appendChild(view);
      lanesEl.appendChild(section);
      const end = lane.frames / lane.fps;
      drawn.push(embed(view, laneChart(lane)).then(result => {
        laneViews.push({view: result.view, end: end});
        result.view.addEventListener('click', event => seekAll(timeAt(result.view, event, end)));
        view.setAttribute('data-drawn', 'true');
      }).catch(err => {
        view.textContent = 'This lane could not be drawn: ' + err;
        console.error(err);
      }));
    });
    return Promise.all(drawn);
  }

  let measureView = null;
  function showMeasure(index) {
    const el = document.querySelector('[data-chart="measures"]');
    const rows = [];
    for (const p of data.points) {
      const v = p.values[index];
      if (v === null || v === undefined) continue;
      rows.push({condition: p.condition, value: v, hand: p.hand, motion: p.motion, seed: p.seed, participant: p.participant, run: p.folder});
    }
    const name = data.measures[index] || '';
    const chart = {
      $schema: 'https://vega.github.io/schema/vega-lite/v6.json',
      description: name + ' of every run and hand, one strip per condition',
      width: 'container', autosize: {type: 'fit-x', contains: 'padding'},
      data: {values: rows},
      layer: [
        {mark: {type: 'boxplot', extent: 'min-max', opacity: 0.35},
         encoding: {y: {field: 'condition', type: 'nominal', scale: {domain: data.conditions}, title: 'condition'},
                    x: {field: 'value', type: 'quantitative', title: name}}},
        {mark: {type: 'point', filled: true, size: 40},
         encoding: {y: {field: 'condition', type: 'nominal', scale: {domain: data.conditions}},
                    x: {field: 'value', type: 'quantitative'},
                    yOffset: {field: 'hand', type: 'nominal'},
                    color: {field: 'hand', type: 'nominal', scale: {domain: ['left', 'right'], range: [handColours.left, handColours.right]}},
                    tooltip: [{field: 'condition'}, {field: 'motion'}, {field: 'seed'}, {field: 'participant'}, {field: 'hand'}, {field: 'value'}, {field: 'run'}]}}
      ],
      config: {view: {stroke: '#888'}, legend: {orient: 'bottom', direction: 'horizontal'}}
    };
    if (measureView) measureView.finalize();
    el.removeAttribute('data-drawn');
    return embed(el, chart).then(result => {
      measureView = result.view;
      el.setAttribute('data-drawn', 'true');
    }).catch(err => {
      el.textContent = 'This chart could not be drawn: ' + err;
      console.error(err);
    });
  }

  let ready = Promise.all([showGroup(0), showMeasure(0)]);
  groupSelect.addEventListener('change', () => { ready = showGroup(Number(groupSelect.value)); });
  measureSelect.addEventListener('change', () => { ready = showMeasure(Number(measureSelect.value)); });

  // For tests and scripts: what is drawn, the shared cursor, and a way to seek as a click does.
  window.sonotouchStudy = {
    get ready() { return ready.then(() => undefined); },
    lanes: () => laneViews.length,
    cursor: () => cursor,
    cursors: () => laneViews.map(l => l.view.signal('cursor')),
    measureConditions: () => measureView ? measureView.scale('y').domain() : [],
    seek: t => seekAll(t),
    showGroup: i => { groupSelect.value = String(i); ready = showGroup(i); return ready.then(() => undefined); }
  };
})();
