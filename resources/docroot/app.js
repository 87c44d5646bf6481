// The Wi-Fi transfer page: lists the library's files, uploads with a
// progress bar, deletes. Names are only ever set as text, never as markup.
// A failed upload or delete shows the server's reason.
'use strict';

const FOLDER_PATH = 'M3 7a2 2 0 0 1 2-2h4l2 2h8a2 2 0 0 1 2 2v8a2 2 0 0 1-2 2H5a2 2 0 0 1-2-2z';

const el = (id) => document.getElementById(id);
const listEl = el('files');
const emptyEl = el('empty');
const messageEl = el('message');
const input = el('newfile');
const sendButton = el('send');

// The list answer is JSON: [{"name":"a b.mp4","id":0,"href":"/files/a%20b.mp4"},...].
// "href" is how the server reaches an entry, whatever bytes its name holds.

function showMessage(text, isError) {
  messageEl.textContent = text;
  messageEl.classList.toggle('error', !!isError);
}

function render(entries) {
  listEl.replaceChildren();
  const folders = new Set();
  for (const {name} of entries) {
    const cut = name.lastIndexOf('/');
    if (cut > 0) folders.add(name.slice(0, cut));
  }
  const template = el('row');
  for (const entry of entries) {
    const name = entry.name;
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
      link.href = entry.href;
      link.setAttribute('download', link.textContent);
    }
    const del = row.querySelector('.delete');
    del.setAttribute('aria-label', 'Delete ' + name);
    del.addEventListener('click', () => remove(entry, isFolder));
    listEl.appendChild(row);
  }
  emptyEl.hidden = entries.length > 0;
}

async function loadList() {
  try {
    const response = await fetch('/files', {cache: 'no-store'});
    if (!response.ok) throw new Error('the server answered ' + response.status);
    render(await response.json());
  } catch (e) {
    showMessage('Could not load the file list: ' + e.message, true);
  }
}

// The server's reason for a failure, or the status when it gave none.
function reasonOf(status, text) {
  return text.trim() || 'the server answered ' + status;
}

async function remove(entry, isFolder) {
  const name = entry.name;
  const what = isFolder ? 'the folder "' + name + '" and everything in it' : '"' + name + '"';
  if (!window.confirm('Delete ' + what + '?')) return;
  try {
    const response = await fetch(entry.href, {
      method: 'POST',
      headers: {'Content-Type': 'application/x-www-form-urlencoded'},
      body: '_method=delete',
      redirect: 'manual',
    });
    // Done is the redirect to the page; anything else carries a reason.
    if (response.type !== 'opaqueredirect' && !response.ok) {
      throw new Error(reasonOf(response.status, await response.text()));
    }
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
    xhr.addEventListener('load', () => (xhr.status < 400 ? resolve()
                                                         : reject(new Error(reasonOf(xhr.status, xhr.responseText)))));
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
  const failures = [];
  try {
    for (const [i, file] of files.entries()) {
      showMessage(files.length > 1 ? 'Uploading ' + (i + 1) + ' of ' + files.length : 'Uploading…', false);
      try {
        await uploadOne(file);
        done++;
        setProgress(file.name, 1);
      } catch (e) {
        failures.push('Could not upload ' + file.name + ': ' + e.message);
      }
      await loadList();
    }
    if (failures.length) {
      showMessage(failures.join('\n'), true);
    } else {
      showMessage(done === 1 ? 'Uploaded ' + files[0].name : 'Uploaded ' + done + ' files', false);
    }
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
