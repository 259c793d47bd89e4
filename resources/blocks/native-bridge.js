// The page side of the studio's message bridge, shared by every blocks page.
// The studio calls KelvarisNative.receive(message); the page posts JSON text
// to the web-channel object "kelvarisBridge". Every message carries this
// load's "documentSession" and the document revision the studio gave.
//
// A page hands an editor to KelvarisNative.start(editor):
//   editor.load(project, robot)   show a document (from "initialize")
//   editor.project()              the document as it stands
//   editor.code()                 the generated program text
//   editor.errors()               generation errors (strings)
//   editor.onChange(callback)     call back after every user edit
//   editor.ports(robot), editor.theme(dark, blue), editor.connection(m),
//   editor.busy(m), editor.activate(), editor.action(name),
//   editor.reply(message)        optional
//   editor.menuState()           optional: the flowchart menu's flags, sent
//                                as "diagram-menu" after the start, after
//                                every change and on native.menu()
(function (root) {
  'use strict';

  const programActions = ['compile', 'upload', 'open2d', 'run2d'];

  function createNative(win) {
    const params = new URLSearchParams(win.location.search);
    const session = params.get('kelvarisSession') || '';
    let bridge = null;
    let editor = null;
    let revision = '';
    let initialized = false;
    const pending = [];

    function post(message) {
      const text = JSON.stringify(Object.assign({documentSession: session}, message));
      if (bridge) bridge.postMessage(text);
      else pending.push(text);
    }

    function program(type, extra) {
      return Object.assign({
        type: type,
        revision: revision,
        project: editor.project(),
        code: editor.code(),
        // The page's own texts in the interface language.
        errors: editor.errors().map((e) => (win.KelvarisI18n && typeof e === 'string' ? win.KelvarisI18n.t(e) : e)),
      }, extra || {});
    }

    function menu() {
      if (initialized && editor && typeof editor.menuState === 'function')
        post({type: 'diagram-menu', revision: revision, state: editor.menuState()});
    }

    function call(name, ...args) {
      if (editor && typeof editor[name] === 'function') return editor[name](...args);
      return undefined;
    }

    const native = {
      session: session,
      revision: () => revision,
      post: post,
      menu: menu,

      // Connects to the studio; `channel` is the QWebChannel constructor.
      connect(channel, transport) {
        new channel(transport, (ch) => {
          bridge = ch.objects.kelvarisBridge;
          while (pending.length) bridge.postMessage(pending.shift());
          post({type: 'ready'});
        });
      },

      start(pageEditor) {
        editor = pageEditor;
        editor.onChange(() => {
          if (!initialized) return;
          post(program('change'));
          menu();
        });
        if (typeof win.QWebChannel === 'function' && win.qt && win.qt.webChannelTransport)
          native.connect(win.QWebChannel, win.qt.webChannelTransport);
      },

      // A program request of the page itself (its toolbar): "compile", ...
      request(type, extra) {
        if (initialized) post(program(type, extra));
      },

      // A page-side failure the studio shows (fatal: on its status page).
      fail(message, fatal) {
        post({type: 'error', message: String(message), fatal: !!fatal});
      },

      receive(message) {
        if (!message || typeof message !== 'object' || !editor) return;
        try {
          switch (message.type) {
          case 'initialize':
            initialized = false;
            revision = String(message.revision);
            editor.load(message.project, message.robot || {});
            call('theme', !!message.dark, !!message.blue);
            initialized = true;
            post({type: 'initialized', revision: revision});
            post(program('change', {initial: true}));
            menu();
            break;
          case 'ports': call('ports', message.robot || {}); break;
          case 'theme': call('theme', !!message.dark, !!message.blue); break;
          case 'connection': call('connection', message); break;
          case 'busy': call('busy', message); break;
          case 'activate': call('activate'); break;
          case 'flush': post(program('state', {requestId: message.requestId})); break;
          case 'action':
            if (programActions.includes(message.action)) post(program(message.action));
            else call('action', message.action);
            break;
          default: call('reply', message); break;
          }
        } catch (e) {
          native.fail(e && e.message ? e.message : e, message.type === 'initialize');
        }
      },
    };
    return native;
  }

  root.KelvarisNativeFactory = createNative;
  if (root.window === root && root.location) root.KelvarisNative = createNative(root);
  if (typeof module === 'object' && module.exports) module.exports = {createNative};
})(typeof window !== 'undefined' ? window : globalThis);
