// The page-side half of the pastes and drops the shell carries itself
// (page_transfer.h), in a script world of its own: pages can neither see
// nor call it, and what it holds reaches a page only inside the event it
// dispatches there.
#pragma once

namespace shell::backend::gtk {

inline constexpr const char* kTransferWorld = "shell-transfer";

// Armed by the shell when the user's paste key or drop reaches the view, it
// takes the engine's own event for it (whose data lacks the files), and once
// the shell has delivered what the clipboard or the drop holds, dispatches
// the page's event in its place with that data. A page that stopped the key
// never gets a paste event, so what was delivered is dropped unseen; so is
// a paste still waiting after ten seconds, or a drag after two minutes.
inline constexpr const char* kTransferScript = R"JS((() => {
  'use strict';
  // A paste comes at once; a drag may hover a while before its drop.
  const EXPIRY_MS = { paste: 10000, drop: 120000 };
  let pending = null;  // { kind, taken: the engine's event, delivery }

  const bytesOf = (base64) => Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));

  const transferOf = (delivery) => {
    const transfer = new DataTransfer();
    for (const [type, value] of Object.entries(delivery.strings)) transfer.setData(type, value);
    for (const file of delivery.files) {
      transfer.items.add(new File([bytesOf(file.base64)], file.name, { type: file.type }));
    }
    return transfer;
  };

  const isTextField = (element) =>
    element instanceof HTMLTextAreaElement ||
    (element instanceof HTMLInputElement && /^(text|search|url|tel|email|password|)$/.test(element.type));

  // What the engine does with a paste the page leaves alone: an image into
  // rich text, text into a text field.
  const insertPasted = (target, transfer) => {
    const text = transfer.getData('text/plain');
    if (target.isContentEditable && transfer.files.length) {
      document.execCommand('insertImage', false, URL.createObjectURL(transfer.files[0]));
    } else if ((target.isContentEditable || isTextField(target)) && text) {
      document.execCommand('insertText', false, text);
    }
  };

  const carry = () => {
    if (!pending || !pending.taken || !pending.delivery) return;
    const { kind, taken, delivery } = pending;
    pending = null;
    const transfer = transferOf(delivery);
    if (kind === 'paste') {
      const paste = new ClipboardEvent('paste', { bubbles: true, cancelable: true, composed: true, clipboardData: transfer });
      if (taken.target.dispatchEvent(paste)) insertPasted(taken.target, transfer);
    } else {
      taken.target.dispatchEvent(new DragEvent('drop', {
        bubbles: true, cancelable: true, composed: true, dataTransfer: transfer,
        clientX: taken.clientX, clientY: taken.clientY, screenX: taken.screenX, screenY: taken.screenY,
        ctrlKey: taken.ctrlKey, shiftKey: taken.shiftKey, altKey: taken.altKey, metaKey: taken.metaKey,
      }));
    }
  };

  const take = (kind) => (event) => {
    if (!event.isTrusted || !pending || pending.kind !== kind || pending.taken) return;
    event.preventDefault();
    event.stopImmediatePropagation();
    const { target, clientX, clientY, screenX, screenY, ctrlKey, shiftKey, altKey, metaKey } = event;
    pending.taken = { target, clientX, clientY, screenX, screenY, ctrlKey, shiftKey, altKey, metaKey };
    carry();
  };
  window.addEventListener('paste', take('paste'), true);
  window.addEventListener('drop', take('drop'), true);

  // While files are dragged over the page, its dragenter and dragover list
  // them as a browser's do: "Files" and each file's type, but no name and
  // no content until the drop. The page's answer (whether it takes the
  // drop) goes back to the engine's event.
  const hover = (event) => {
    if (!event.isTrusted || !pending || pending.kind !== 'drop' || !pending.delivery || pending.taken) return;
    event.stopImmediatePropagation();
    const listed = new DataTransfer();
    for (const file of pending.delivery.files) listed.items.add(new File([], '', { type: file.type }));
    const engineEffect = event.dataTransfer.dropEffect;
    listed.dropEffect = engineEffect;
    const { clientX, clientY, screenX, screenY, ctrlKey, shiftKey, altKey, metaKey, relatedTarget } = event;
    const copy = new DragEvent(event.type, {
      bubbles: true, cancelable: true, composed: true, dataTransfer: listed, relatedTarget,
      clientX, clientY, screenX, screenY, ctrlKey, shiftKey, altKey, metaKey,
    });
    if (!event.target.dispatchEvent(copy)) {
      event.preventDefault();
      if (listed.dropEffect !== engineEffect) event.dataTransfer.dropEffect = listed.dropEffect;
    }
  };
  window.addEventListener('dragenter', hover, true);
  window.addEventListener('dragover', hover, true);

  globalThis.shellTransfer = {
    arm(kind) {
      const armed = { kind, taken: null, delivery: null };
      pending = armed;
      setTimeout(() => { if (pending === armed) pending = null; }, EXPIRY_MS[kind]);
    },
    deliver(kind, json) {
      if (!pending || pending.kind !== kind || pending.delivery) return;
      pending.delivery = JSON.parse(json);
      carry();
    },
  };
})();)JS";

}  // namespace shell::backend::gtk
