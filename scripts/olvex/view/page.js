// The page's behaviour: the cell list, the parameters table, and the details of the cell chosen
// in the graph or the list. Every notebook text reaches the page through textContent only.
(function () {
  'use strict';
  var data = JSON.parse(document.getElementById('olvex-data').textContent);
  var cells = data.cells;
  var selected = -1;

  function el(tag, cls, text) {
    var e = document.createElement(tag);
    if (cls) e.className = cls;
    if (text !== undefined && text !== null) e.textContent = text;
    return e;
  }
  function badge(word) { return el('span', 'badge ' + word, word); }
  function cellName(c) { return c.name ? c.name : (c.type || 'cell') + (c.id ? ' [' + c.id + ']' : ''); }
  function node(n) { return document.getElementById('cell-' + n); }
  function listItem(n) { return document.getElementById('item-' + n); }

  // ---- the cell list ----
  var list = document.getElementById('cell-list');
  cells.forEach(function (c, n) {
    var li = el('li');
    li.id = 'item-' + n;
    li.appendChild(badge(c.word));
    if (c.conflict) li.appendChild(badge('conflict'));
    li.appendChild(el('span', 'name', cellName(c)));
    if (!c.drawn) li.appendChild(el('span', 'undrawn', 'not drawn'));
    li.appendChild(el('span', 'id', c.type + (c.id ? ' · ' + c.id : '')));
    li.addEventListener('click', function () { select(n, true); });
    list.appendChild(li);
  });
  var filter = document.getElementById('filter');
  var changedOnly = document.getElementById('changed-only');
  function applyFilter() {
    var q = filter.value.toLowerCase();
    cells.forEach(function (c, n) {
      var show = (!changedOnly.checked || c.word !== 'unchanged' || c.conflict) &&
                 (!q || (c.name || '').toLowerCase().indexOf(q) >= 0 || (c.id || '').toLowerCase().indexOf(q) >= 0);
      listItem(n).style.display = show ? '' : 'none';
    });
  }
  filter.addEventListener('input', applyFilter);
  changedOnly.addEventListener('change', applyFilter);

  // ---- the parameters ----
  var params = document.getElementById('params');
  if (!data.params.length) {
    params.parentNode.replaceChild(el('p', 'hint', 'No parameters.'), params);
  } else {
    var head = el('tr');
    ['', 'name', 'type', 'value'].forEach(function (h) { head.appendChild(el('th', null, h)); });
    params.appendChild(head);
    data.params.forEach(function (p) {
      var tr = el('tr');
      var s = el('td');
      s.appendChild(badge(p.word));
      if (p.conflict) { s.appendChild(document.createTextNode(' ')); s.appendChild(badge('conflict')); }
      tr.appendChild(s);
      tr.appendChild(el('td', null, p.name));
      tr.appendChild(change(p.prev_type, p.type));
      tr.appendChild(change(p.prev_value, p.value));
      params.appendChild(tr);
    });
  }
  function change(before, after) {
    var td = el('td');
    if (before === undefined || before === after) { td.textContent = after; return td; }
    td.appendChild(el('span', 'old', before));
    td.appendChild(document.createTextNode(' \u2192 '));
    td.appendChild(el('span', 'new', after));
    return td;
  }

  // ---- the graph ----
  var svg = document.querySelector('#graph svg');
  var natural = null;
  if (svg) {
    natural = { w: parseFloat(svg.getAttribute('width')), h: parseFloat(svg.getAttribute('height')) };
    document.querySelectorAll('#graph g.node').forEach(function (g) {
      var n = parseInt(g.id.slice(5), 10);
      var title = g.querySelector('title');
      if (title) title.textContent = cellName(cells[n]) + ' (' + cells[n].word + ')';
      g.addEventListener('click', function () { select(n, false); });
    });
    document.querySelectorAll('#graph g.edge title').forEach(function (t) { t.textContent = ''; });
  }
  var scale = 1;
  function zoom(to) {
    if (!svg) return;
    scale = Math.max(0.1, Math.min(4, to));
    svg.setAttribute('width', (natural.w * scale) + 'pt');
    svg.setAttribute('height', (natural.h * scale) + 'pt');
  }
  function fit() {
    if (!svg) return;
    var box = document.getElementById('graph');
    var w = (box.clientWidth - 24) / (natural.w * 4 / 3);
    var h = (box.clientHeight - 24) / (natural.h * 4 / 3);
    zoom(Math.min(1, w, h > 0.05 ? h : w));
  }
  document.getElementById('fit').addEventListener('click', fit);
  document.getElementById('zoom-in').addEventListener('click', function () { zoom(scale * 1.25); });
  document.getElementById('zoom-out').addEventListener('click', function () { zoom(scale / 1.25); });
  if (svg && natural.w * 4 / 3 > document.getElementById('graph').clientWidth) fit();

  // ---- the details of one cell ----
  function select(n, fromList) {
    if (selected >= 0) {
      var old = node(selected); if (old) old.classList.remove('selected');
      listItem(selected).classList.remove('selected');
    }
    selected = n;
    var g = node(n);
    if (g) {
      g.classList.add('selected');
      if (fromList && g.scrollIntoView) g.scrollIntoView({ block: 'nearest', inline: 'nearest' });
    }
    var li = listItem(n);
    li.classList.add('selected');
    if (!fromList && li.scrollIntoView) li.scrollIntoView({ block: 'nearest' });
    show(cells[n]);
    if (history.replaceState) history.replaceState(null, '', '#cell-' + n);
  }

  function show(c) {
    var pane = document.getElementById('details');
    pane.textContent = '';
    var h = el('h2', 'cell-title');
    h.appendChild(badge(c.word));
    h.appendChild(document.createTextNode(' ' + cellName(c)));
    pane.appendChild(h);
    pane.appendChild(el('div', 'cell-meta', c.type + ' cell' + (c.id ? ' · id ' + c.id : '') +
      (c.drawn ? '' : ' · not drawn in the graph')));
    var dl = el('dl', 'changes');
    function row(term, content) {
      dl.appendChild(el('dt', null, term));
      var dd = el('dd');
      if (typeof content === 'string') dd.textContent = content; else dd.appendChild(content);
      dl.appendChild(dd);
    }
    if (c.conflict) row('conflict', c.conflict);
    if (c.source_conflict) row('source', 'holds a conflict region: keep the lines you want and delete the marker lines');
    if (c.prev_name !== undefined) row('name', (c.prev_name === null ? '(none)' : c.prev_name) + ' \u2192 ' + (c.name || '(none)'));
    if (c.parents.length) {
      var ps = el('span');
      c.parents.forEach(function (p, i) {
        if (i) ps.appendChild(document.createTextNode(', '));
        var cls = p.change === 'added' ? 'plus' : p.change === 'removed' ? 'minus' : null;
        ps.appendChild(el('span', cls, (p.change === 'added' ? '+ ' : p.change === 'removed' ? '\u2212 ' : '') +
          p.name + (p.known ? '' : ' (no such cell)')));
      });
      row('parents', ps);
    }
    if (c.colour !== undefined || c.prev_colour !== undefined) {
      var cs = el('span');
      function swatch(v) {
        var s = el('span');
        if (v) { var b = el('span', 'colour'); b.style.background = /^#[0-9a-fA-F]{3,8}$/.test(v) ? v : 'transparent'; s.appendChild(b); }
        s.appendChild(document.createTextNode(v || '(none)'));
        return s;
      }
      if (c.prev_colour !== undefined) { cs.appendChild(swatch(c.prev_colour)); cs.appendChild(document.createTextNode(' \u2192 ')); }
      cs.appendChild(swatch(c.colour));
      row('colour', cs);
    }
    (c.comments || []).forEach(function (t) { row('comment', t); });
    (c.comments_added || []).forEach(function (t) { row('comment added', el('span', 'plus', t)); });
    (c.comments_removed || []).forEach(function (t) { row('comment removed', el('span', 'minus', t)); });
    if (c.outputs !== undefined) row('outputs', c.outputs);
    if (c.metadata && c.metadata.length) row('metadata changed', c.metadata.join(', '));
    if (c.source_note) row('source', c.source_note);
    if (dl.childNodes.length) pane.appendChild(dl);
    pane.appendChild(source(c));
  }

  // The source side by side (one column for a single notebook), long unchanged runs folded.
  function source(c) {
    var box = el('div', 'source-box');
    var t = el('table', 'source');
    box.appendChild(t);
    if (!c.rows.length) { t.appendChild(tr1('(empty source)')); return box; }
    var single = data.single;
    var cols = el('colgroup');
    (single ? ['no', 'text'] : ['no', 'text', 'no', 'text']).forEach(function (k) { cols.appendChild(el('col', 'col-' + k)); });
    t.appendChild(cols);
    var hr = el('tr');
    if (single) { hr.appendChild(el('th', null, '')); hr.appendChild(el('th', null, 'source')); }
    else { hr.appendChild(el('th')); hr.appendChild(el('th', null, data.prev)); hr.appendChild(el('th')); hr.appendChild(el('th', null, data.current)); }
    t.appendChild(hr);
    var rows = pairRows(c.rows);
    var near = [];
    rows.forEach(function (r, i) { near[i] = r.kind !== '='; });
    var keep = rows.map(function (r, i) {
      for (var k = Math.max(0, i - 3); k <= Math.min(rows.length - 1, i + 3); k++) if (near[k]) return true;
      return single || rows.length <= 40;
    });
    var i = 0;
    while (i < rows.length) {
      if (keep[i]) { t.appendChild(render(rows[i], single)); i++; continue; }
      var j = i; while (j < rows.length && !keep[j]) j++;
      var hidden = rows.slice(i, j);
      var fold = el('tr', 'fold');
      var td = el('td', null, '\u22ef ' + hidden.length + ' unchanged lines');
      td.colSpan = single ? 2 : 4;
      fold.appendChild(td);
      (function (fold, hidden) {
        fold.addEventListener('click', function () {
          hidden.forEach(function (r) { t.insertBefore(render(r, single), fold); });
          fold.remove();
        });
      })(fold, hidden);
      t.appendChild(fold);
      i = j;
    }
    return box;
    function tr1(text) { var r = el('tr'); var d = el('td', 'empty', text); d.colSpan = 4; r.appendChild(d); return r; }
  }

  // Rows of [op, text, region]: runs of removed lines beside the added lines that follow them.
  function pairRows(lines) {
    var out = [], a = 0, b = 0, i = 0;
    while (i < lines.length) {
      var op = lines[i][0];
      if (op === '=') { a++; b++; out.push({ kind: '=', l: lines[i], r: lines[i], ln: a, rn: b }); i++; continue; }
      var dels = [], adds = [];
      while (i < lines.length && lines[i][0] === '-') dels.push(lines[i++]);
      while (i < lines.length && lines[i][0] === '+') adds.push(lines[i++]);
      for (var k = 0; k < Math.max(dels.length, adds.length); k++) {
        var l = dels[k], r = adds[k];
        out.push({ kind: 'x', l: l, r: r, ln: l ? ++a : null, rn: r ? ++b : null });
      }
    }
    return out;
  }
  var regions = [null, 'marker', 'side-current', 'side-base', 'side-incoming'];
  function render(row, single) {
    var tr = el('tr');
    // Conflict regions are marked on the side that holds them: the current one.
    function cells(line, no, cls, right) {
      var n = el('td', 'no' + (line ? ' ' + cls : ' empty'), no === null ? '' : String(no));
      var t = el('td', line ? cls : 'empty', line ? line[1] : '');
      if (right && line && line[2]) t.classList.add(regions[line[2]]);
      tr.appendChild(n); tr.appendChild(t);
    }
    if (single) { cells(row.r, row.rn, '', true); return tr; }
    if (row.kind === '=') { cells(row.l, row.ln, '', false); cells(row.r, row.rn, '', true); }
    else { cells(row.l, row.ln, 'del', false); cells(row.r, row.rn, 'add', true); }
    return tr;
  }

  // Start with the cell the address names, else the first cell that changed.
  var start = /^#cell-(\d+)$/.exec(location.hash);
  var first = start ? parseInt(start[1], 10) : -1;
  if (!(first >= 0 && first < cells.length)) {
    first = -1;
    for (var k = 0; k < cells.length; k++) if (cells[k].word !== 'unchanged' || cells[k].conflict) { first = k; break; }
  }
  if (first >= 0) select(first, true);
  window.olvexSelect = function (n) { select(n, true); };
})();
