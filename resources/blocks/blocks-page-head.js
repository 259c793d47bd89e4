// The head every Blockly page of ours shares. A page names its language in
// <script src="blocks-page-head.js" data-language="nxt">; this adds the style,
// the web channel, the translations, Blockly, the shared scripts and
// "<language>-generator.js" in order, and blocks-page.js then starts the editor with that generator.
(function () {
  'use strict';
  const script = document.currentScript;
  const language = script.dataset.language;
  const extra = (script.dataset.scripts || '').split(' ').filter(Boolean);
  document.documentElement.dataset.language = language;
  const style = document.createElement('link');
  style.rel = 'stylesheet';
  style.href = 'blocks-page.css';
  document.head.appendChild(style);
  // Blockly's own texts: English for an English studio, Russian otherwise.
  const asked = new URLSearchParams(location.search).get('kelvarisLanguage');
  const blocklyMessages = asked === 'en' ? 'blockly/msg/en.js' : 'blockly/msg/ru.js';
  const scripts = ['qrc:///qtwebchannel/qwebchannel.js', '../i18n/web-catalog.js', '../i18n/web.js',
                   'blockly/blockly_compressed.js', 'blockly/blocks_compressed.js',
                   blocklyMessages, 'ui-icons.js', 'code-blocks.js'].concat(extra,
                   [language + '-generator.js', 'native-bridge.js', 'blocks-page.js']);
  for (const src of scripts) {
    const element = document.createElement('script');
    element.src = src;
    element.async = false;
    document.head.appendChild(element);
  }
})();
