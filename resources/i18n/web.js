// Translations for the studio's web pages. The page address names the
// interface language in "kelvarisLanguage"; the messages are the language
// files of this folder, put into web-catalog.js when the studio is built.
// Texts are looked up as the studio looks them up: exactly, then without the
// outer white space, then with inner runs of white space made one blank.
// A missing entry gives the Russian source text.
(function (root) {
  'use strict';
  const search = root.location && typeof root.location.search === 'string' ? root.location.search : '';
  const asked = new URLSearchParams(search).get('kelvarisLanguage') || 'ru';
  const language = /^[a-z]{2,3}(-[A-Za-z0-9]{2,8})*$/.test(asked) ? asked : 'ru';
  const missing = new Set();

  function table() {
    const files = root.KelvarisLanguageFiles || {};
    const file = Object.prototype.hasOwnProperty.call(files, language) ? files[language] : null;
    return file && file.messages && typeof file.messages === 'object' ? file.messages : null;
  }

  function lookup(messages, key) {
    if (!Object.prototype.hasOwnProperty.call(messages, key)) return '';
    const value = messages[key];
    return typeof value === 'string' ? value : '';
  }

  function t(text) {
    const source = String(text === undefined || text === null ? '' : text);
    // Only Russian source texts have entries ("A", "1", "2D" stay as they are).
    if (language === 'ru' || !/[А-Яа-яЁё]/.test(source)) return source;
    const messages = table();
    if (!messages) return source;
    const exact = lookup(messages, source);
    if (exact) return exact;
    const match = /^(\s*)([\s\S]*?)(\s*)$/.exec(source);
    const core = match[2];
    const found = lookup(messages, core) || lookup(messages, core.replace(/\s+/g, ' '));
    if (!found) {
      missing.add(source);
      return source;
    }
    return match[1] + found + match[3];
  }

  // t() of a text with "%1", "%2" … filled in after the lookup.
  function format(text, ...args) {
    return t(text).replace(/%(\d)/g, (all, n) => (n >= 1 && n <= args.length ? String(args[n - 1]) : all));
  }

  root.KelvarisI18n = {
    language: language,
    t: t,
    format: format,
    // The texts that had no entry so far (tests read it).
    missing: () => [...missing],
  };
})(typeof window !== 'undefined' ? window : globalThis);
