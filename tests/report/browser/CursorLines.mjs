// Where each view's cursor line is drawn, and where it belongs: over the plot, at the x pixel
// of the cursor's time on the view's axis (the range shown for the charts, the whole run for
// the strip), as an axis maps its domain onto the plot's width.
export const kCursorPixels = 1.5;

export function cursorLines(browser, time = 'window.sonotouchReport.cursor()') {
  return browser.evaluate(`(() => {
    const r = window.sonotouchReport, t = ${time};
    return Object.keys(r.views).map(name => {
      const box = r.plotBox(name);
      const [lo, hi] = name === 'zoom' ? [0, box.end] : r.range();
      const line = document.querySelector(name === 'zoom' ? '[data-zoom] .cursor-line' : '[data-chart=' + name + '] .cursor-line');
      const at = line.getBoundingClientRect();
      return {name, t, inRange: t >= lo && t <= hi, visible: getComputedStyle(line).visibility === 'visible',
              x: at.left + at.width / 2, top: at.top, height: at.height,
              want: {x: box.left + (t - lo) / (hi - lo) * box.width, top: box.top, height: box.height}};
    });
  })()`);
}

/// Every line that should show does, over its plot at its time's pixel; the others are hidden.
export function assertLinesAt(assert, lines, what) {
  for (const l of lines) {
    assert.equal(l.visible, l.inRange, `${what}: ${l.name}'s line ${l.inRange ? 'shown' : 'hidden'} at ${l.t} s`);
    if (!l.inRange) continue;
    assert.ok(Math.abs(l.x - l.want.x) <= kCursorPixels,
              `${what}: ${l.name}'s line at x ${l.x.toFixed(2)} px, ${l.t} s is at ${l.want.x.toFixed(2)} px`);
    assert.ok(Math.abs(l.top - l.want.top) <= kCursorPixels && Math.abs(l.height - l.want.height) <= kCursorPixels,
              `${what}: ${l.name}'s line spans ${l.top}+${l.height} px, the plot ${l.want.top}+${l.want.height}`);
  }
}
