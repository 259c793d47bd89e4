// The shell every Blockly page of ours shares: the toolbar, the workspace and
// the editor that native-bridge.js drives. Loaded by blocks-page-head.js, it
// starts with the page's language (window.KelvarisLanguage: generate(workspace)
// → {code, errors}, toolbox, and optionally configure(project, robot)).
(function (root) {
  'use strict';

  const t = (text) => (root.KelvarisI18n ? root.KelvarisI18n.t(text) : text);
  const toolbar = '<div id="toolbar"><button id="compile" data-icon="compile" data-label="Собрать"></button>' +
    '<button id="upload" data-icon="upload" data-label="Загрузить"></button>' +
    '<button id="run2d" data-icon="run2d" data-label="2D"></button>' +
    '<span id="status"></span></div><div id="blocks"></div>';

  // The toolbox with its category names in the interface language.
  function translatedToolbox(toolbox) {
    if (!toolbox || typeof toolbox !== 'object') return toolbox;
    const copy = Object.assign({}, toolbox);
    if (typeof copy.name === 'string') copy.name = t(copy.name);
    if (typeof copy.text === 'string') copy.text = t(copy.text);
    // A chosen category shows its name in white on its colour.
    if (copy.colour !== undefined && root.KelvarisBlockColours) copy.colour = root.KelvarisBlockColours.readable(copy.colour);
    if (Array.isArray(copy.contents)) copy.contents = copy.contents.map(translatedToolbox);
    return copy;
  }

  // Blockly's look in the studio's two themes: labels stay readable on
  // their backgrounds (toolbox, flyout, workspace) in both.
  function themes(Blockly) {
    if (!Blockly.Theme || !Blockly.Themes) return null;
    const base = Blockly.Themes.Classic;
    // Blockly's own blocks (logic, loops, math, text, variables) in colours
    // their white texts read on.
    const blockStyles = {};
    for (const [name, style] of Object.entries(base.blockStyles || {})) {
      blockStyles[name] = Object.assign({}, style, root.KelvarisBlockColours
        ? {colourPrimary: root.KelvarisBlockColours.readable(style.colourPrimary)} : {});
    }
    const categoryStyles = {};
    for (const [name, style] of Object.entries(base.categoryStyles || {})) {
      categoryStyles[name] = Object.assign({}, style, root.KelvarisBlockColours
        ? {colour: root.KelvarisBlockColours.readable(style.colour)} : {});
    }
    const define = (name, styles) => Blockly.Theme.defineTheme(name, {base: base, blockStyles: blockStyles,
                                                                      categoryStyles: categoryStyles,
                                                                      componentStyles: styles});
    return {
      light: define('kelvaris-light', {
        workspaceBackgroundColour: '#ffffff', toolboxBackgroundColour: '#e9ebee', toolboxForegroundColour: '#1e2124',
        flyoutBackgroundColour: '#d7dade', flyoutForegroundColour: '#1e2124', flyoutOpacity: 1,
        scrollbarColour: '#9aa0a6', insertionMarkerColour: '#000000', insertionMarkerOpacity: 0.3}),
      dark: define('kelvaris-dark', {
        workspaceBackgroundColour: '#1e2124', toolboxBackgroundColour: '#2b2f33', toolboxForegroundColour: '#e8e8e8',
        flyoutBackgroundColour: '#33383d', flyoutForegroundColour: '#e8e8e8', flyoutOpacity: 1,
        scrollbarColour: '#6b7178', insertionMarkerColour: '#ffffff', insertionMarkerOpacity: 0.3,
        cursorColour: '#e8e8e8'}),
    };
  }

  function start(language, toolbox) {
    const native = root.KelvarisNative;
    if (!document.getElementById('toolbar')) document.body.insertAdjacentHTML('afterbegin', toolbar);
    if (!root.Blockly || !language) {
      native.start({load() { throw new Error('Не загружены файлы Blockly.'); }, project: () => ({}), code: () => '',
                    errors: () => [], onChange() {}});
      return null;
    }
    const Blockly = root.Blockly;
    for (const button of document.querySelectorAll('#toolbar button')) {
      button.insertAdjacentHTML('afterbegin', root.KelvarisIcons.icon(button.dataset.icon));
      const label = document.createElement('span');
      label.textContent = t(button.dataset.label);
      button.appendChild(label);
      button.addEventListener('click', () => native.request(button.id));
    }
    const looks = themes(Blockly);
    const workspace = Blockly.inject('blocks', {toolbox: translatedToolbox(toolbox), media: 'blockly/media/', sounds: false,
                                                trashcan: true, zoom: {controls: true, wheel: true}, renderer: 'zelos',
                                                theme: looks ? looks.dark : undefined});
    root.kelvarisWorkspace = workspace;
    let held = {};
    let generated = {code: '', errors: []};
    const regenerate = () => { generated = language.generate(workspace); };
    const listeners = [];

    workspace.addChangeListener((event) => {
      if (event.isUiEvent || !native.revision()) return;
      regenerate();
      for (const l of listeners) l();
    });

    native.start({
      load(project, robot) {
        held = JSON.parse(JSON.stringify(project || {}));
        if (language.configure) language.configure(held, robot || {});
        const xml = held.workspace && typeof held.workspace.xml === 'string' ? held.workspace.xml : '<xml></xml>';
        Blockly.Events.disable();
        try {
          workspace.clear();
          Blockly.Xml.domToWorkspace(Blockly.utils.xml.textToDom(xml), workspace);
        } finally {
          Blockly.Events.enable();
        }
        regenerate();
      },
      project() {
        const xml = Blockly.Xml.domToText(Blockly.Xml.workspaceToDom(workspace));
        return Object.assign({}, held, {workspace: Object.assign({}, held.workspace, {xml: xml})});
      },
      code: () => generated.code,
      errors: () => generated.errors,
      onChange(callback) { listeners.push(callback); },
      // Switched in place: the workspace keeps its blocks, undo and scroll.
      theme(dark) {
        document.body.classList.toggle('light', !dark);
        if (looks) workspace.setTheme(dark ? looks.dark : looks.light);
      },
      busy(m) { document.getElementById('status').textContent = m.busy ? m.text : ''; },
      activate() { Blockly.svgResize(workspace); },
    });
    return workspace;
  }

  root.KelvarisBlocksPage = {start: start};
  const begin = () => start(root.KelvarisLanguage, root.KelvarisLanguage && root.KelvarisLanguage.toolbox);
  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', begin);
  else begin();
})(window);
