// Toolbar and palette icons of the blocks pages, drawn as inline SVG (no
// files fetched).
(function (root) {
  'use strict';
  const paths = {
    compile: 'M4 3h8l4 4v10H4z M12 3v4h4',
    upload: 'M10 16V5 M5 9l5-5 5 5 M4 17h12',
    run2d: 'M6 4l10 6-10 6z',
    stop: 'M5 5h10v10H5z',
    motor: 'M10 3a7 7 0 1 0 0.01 0z M10 7v6 M7 10h6',
    wait: 'M10 3a7 7 0 1 0 0.01 0z M10 6v4l3 2',
    beep: 'M3 8h3l5-4v12l-5-4H3z M14 7c1.5 1.5 1.5 4.5 0 6',
    print: 'M3 4h14v12H3z M6 8h8 M6 12h5',
    repeat: 'M4 9a6 6 0 0 1 11-3 M15 2v4h-4 M16 11a6 6 0 0 1-11 3 M5 18v-4h4',
    call: 'M3 5h14v10H3z M6 5v10 M14 5v10',
    subprogram: 'M3 5h14v10H3z M10 7v6 M7 10h6',
  };
  function icon(name) {
    const d = paths[name] || '';
    return '<svg viewBox="0 0 20 20" width="18" height="18" aria-hidden="true">' +
      '<path d="' + d + '" fill="none" stroke="currentColor" stroke-width="1.8" stroke-linejoin="round"/></svg>';
  }
  root.KelvarisIcons = {icon: icon, names: Object.keys(paths)};
})(typeof window !== 'undefined' ? window : globalThis);
