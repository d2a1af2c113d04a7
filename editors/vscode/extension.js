// The Kelp extension: the language (kelp.tmLanguage.json highlights it) and its language server,
// `kelp --lsp`, started for the Kelp files the editor opens. The setting kelp.path names the
// executable when it is not on the PATH.
const vscode = require("vscode");
const { LanguageClient } = require("vscode-languageclient/node");

let client;

function activate() {
  const command = vscode.workspace.getConfiguration("kelp").get("path", "kelp");
  // The server talks on standard input and output.
  const server = { command, args: ["--lsp"] };
  client = new LanguageClient("kelp", "Kelp", server, {
    documentSelector: [
      { scheme: "file", language: "kelp" },
      { scheme: "untitled", language: "kelp" },
    ],
  });
  return client.start();
}

function deactivate() {
  return client ? client.stop() : undefined;
}

module.exports = { activate, deactivate };
