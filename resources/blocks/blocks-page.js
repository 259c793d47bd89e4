// The shell every Blockly page of ours shares: the toolbar, the workspace and
// the editor that native-bridge.js drives. Loaded by blocks-page-head.js, it
// starts with the page's language (window.KelvarisLanguage: generate(workspace)
// → {code, errors}, toolbox, and optionally configure(project, robot)).
(function (root) {
  'use strict';

  const toolbar = '<div id="toolbar"><button id="compile" data-icon="compile">Собрать</button>' +
    '<button id="upload" data-icon="upload">Загрузить</button><button id="run2d" data-icon="run2d">2D</button>' +
    '<span id="status"></span></div><div id="blocks"></div>';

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
      button.addEventListener('click', () => native.request(button.id));
    }
    const workspace = Blockly.inject('blocks', {toolbox: toolbox, media: 'blockly/media/', sounds: false, trashcan: true,
                                                zoom: {controls: true, wheel: true}, renderer: 'zelos'});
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
      theme(dark) { document.body.classList.toggle('light', !dark); },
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
