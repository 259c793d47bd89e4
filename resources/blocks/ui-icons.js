// Toolbar icons of the blocks pages, drawn as inline SVG (no files fetched).
(function (root) {
  'use strict';
  const paths = {
    compile: 'M4 3h8l4 4v10H4z M12 3v4h4',
    upload: 'M10 16V5 M5 9l5-5 5 5 M4 17h12',
    run2d: 'M6 4l10 6-10 6z',
    stop: 'M5 5h10v10H5z',
  };
  function icon(name) {
    const d = paths[name] || '';
    return '<svg viewBox="0 0 20 20" width="18" height="18" aria-hidden="true">' +
      '<path d="' + d + '" fill="none" stroke="currentColor" stroke-width="1.8" stroke-linejoin="round"/></svg>';
  }
  root.KelvarisIcons = {icon: icon, names: Object.keys(paths)};
})(typeof window !== 'undefined' ? window : globalThis);
