// A classic script runs before the page's body is parsed.
window.classicScriptRan = true;
