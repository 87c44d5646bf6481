// The Wi-Fi transfer page: lists the library's files, uploads with a
// progress bar, deletes. Names are only ever set as text, never as markup,
// and the list is read by the small parser below, never evaluated.
'use strict';

const FOLDER_PATH = 'M3 7a2 2 0 0 1 2-2h4l2 2h8a2 2 0 0 1 2 2v8a2 2 0 0 1-2 2H5a2 2 0 0 1-2-2z';

const el = (id) => document.getElementById(id);
const listEl = el('files');
const emptyEl = el('empty');
const messageEl = el('message');
const input = el('newfile');
const sendButton = el('send');

// The list answer is a script-style array of single-quoted names:
// [{'name':'a.mp4', 'id':0},{'name':'it\'s.mp4', 'id':1}]
// with \' \\ and \uXXXX escapes.
function parseList(text) {
  const names = [];
  let i = 0;
  const readString = () => {
    let s = '';
    i++;  // the opening quote
    while (i < text.length) {
      const c = text[i++];
      if (c === "'") return s;
      if (c !== '\\') {
        s += c;
      } else if (text[i] === 'u') {
        s += String.fromCharCode(parseInt(text.substr(i + 1, 4), 16));
        i += 5;
      } else {
        s += text[i++];
      }
    }
    throw new Error('the list ends inside a name');
  };
  for (;;) {
    const at = text.indexOf("'name':", i);
    if (at < 0) break;
    i = at + 7;
    while (text[i] === ' ') i++;
    if (text[i] !== "'") throw new Error('a name is not quoted');
    names.push(readString());
  }
  return names;
}

function fileUrl(name) {
  return '/files/' + encodeURIComponent(name);
}

function showMessage(text, isError) {
  messageEl.textContent = text;
  messageEl.classList.toggle('error', !!isError);
}

function render(names) {
  listEl.replaceChildren();
  const folders = new Set();
  for (const n of names) {
    const cut = n.lastIndexOf('/');
    if (cut > 0) folders.add(n.slice(0, cut));
  }
  const template = el('row');
  for (const name of names) {
    const row = template.content.firstElementChild.cloneNode(true);
    const isFolder = folders.has(name);
    const depth = name.split('/').length - 1;
    const link = row.querySelector('.name');
    link.textContent = name.slice(name.lastIndexOf('/') + 1);
    link.title = name;
    row.style.paddingLeft = (depth * 20) + 'px';
    if (isFolder) {
      row.classList.add('folder');
      row.querySelector('.doc').setAttribute('d', FOLDER_PATH);
      link.removeAttribute('download');
    } else {
      link.href = fileUrl(name);
      link.setAttribute('download', link.textContent);
    }
    const del = row.querySelector('.delete');
    del.setAttribute('aria-label', 'Delete ' + name);
    del.addEventListener('click', () => remove(name, isFolder));
    listEl.appendChild(row);
  }
  emptyEl.hidden = names.length > 0;
}

async function loadList() {
  try {
    const response = await fetch('/files', {cache: 'no-store'});
    if (!response.ok) throw new Error('the server answered ' + response.status);
    render(parseList(await response.text()));
  } catch (e) {
    showMessage('Could not load the file list: ' + e.message, true);
  }
}

async function remove(name, isFolder) {
  const what = isFolder ? 'the folder "' + name + '" and everything in it' : '"' + name + '"';
  if (!window.confirm('Delete ' + what + '?')) return;
  try {
    await fetch(fileUrl(name), {
      method: 'POST',
      headers: {'Content-Type': 'application/x-www-form-urlencoded'},
      body: '_method=delete',
      redirect: 'manual',
    });
    showMessage('Deleted ' + name, false);
  } catch (e) {
    showMessage('Could not delete ' + name + ': ' + e.message, true);
  }
  loadList();
}

function setProgress(name, fraction) {
  el('progress').hidden = false;
  el('progress-name').textContent = name;
  const percent = Math.floor(fraction * 100);
  el('progress-value').textContent = percent + '%';
  el('progress-fill').style.width = percent + '%';
}

function uploadOne(file) {
  return new Promise((resolve, reject) => {
    const form = new FormData();
    form.append('newfile', file, file.name);  // the file field comes first
    const xhr = new XMLHttpRequest();
    xhr.open('POST', '/files');
    xhr.upload.addEventListener('progress', (e) => {
      if (e.lengthComputable) setProgress(file.name, e.loaded / e.total);
    });
    xhr.addEventListener('load', () => (xhr.status < 400 ? resolve() : reject(new Error('status ' + xhr.status))));
    xhr.addEventListener('error', () => reject(new Error('the connection failed')));
    xhr.addEventListener('abort', () => reject(new Error('cancelled')));
    setProgress(file.name, 0);
    xhr.send(form);
  });
}

async function uploadAll(files) {
  if (!files.length) return;
  sendButton.disabled = true;
  input.disabled = true;
  let done = 0;
  try {
    for (const file of files) {
      showMessage(files.length > 1 ? 'Uploading ' + (done + 1) + ' of ' + files.length : 'Uploading…', false);
      await uploadOne(file);
      done++;
      setProgress(file.name, 1);
      await loadList();
    }
    showMessage(done === 1 ? 'Uploaded ' + files[0].name : 'Uploaded ' + done + ' files', false);
  } catch (e) {
    showMessage('Upload failed: ' + e.message, true);
  } finally {
    input.value = '';
    input.disabled = false;
    updateChoice();
  }
}

function updateChoice() {
  const n = input.files.length;
  sendButton.disabled = n === 0;
  el('drop-text').textContent =
      n === 0 ? 'Choose files or drop them here' : n === 1 ? input.files[0].name : n + ' files chosen';
}

el('upload').addEventListener('submit', (e) => {
  e.preventDefault();
  uploadAll(Array.from(input.files));
});
input.addEventListener('change', updateChoice);
el('refresh').addEventListener('click', loadList);

const drop = el('drop');
drop.addEventListener('dragover', (e) => {
  e.preventDefault();
  drop.classList.add('over');
});
drop.addEventListener('dragleave', () => drop.classList.remove('over'));
drop.addEventListener('drop', (e) => {
  e.preventDefault();
  drop.classList.remove('over');
  uploadAll(Array.from(e.dataTransfer.files));
});

loadList();
