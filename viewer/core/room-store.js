// Keeps the pre-filtered studio room between starts in the page's IndexedDB: drawing it in
// software takes a few hundred milliseconds of every start, reading it back some tens. One
// record, replaced whenever another key (another build or filter) is stored.

const DATABASE = 'kestrune-studio';
const STORE = 'rooms';
const RECORD = 'room';

function openDatabase(factory) {
  return new Promise((resolve, reject) => {
    const request = factory.open(DATABASE, 1);
    request.onupgradeneeded = () => request.result.createObjectStore(STORE);
    request.onsuccess = () => resolve(request.result);
    request.onerror = () => reject(request.error);
  });
}

/**
 * The texels kept under `key` (a Uint16Array of `length`), or null: none kept, another key, or
 * no IndexedDB. Never fails.
 */
export async function readStoredRoom(key, length, factory = globalThis.indexedDB) {
  if (!factory) return null;
  let database;
  try {
    database = await openDatabase(factory);
    const record = await new Promise((resolve, reject) => {
      const request = database.transaction(STORE).objectStore(STORE).get(RECORD);
      request.onsuccess = () => resolve(request.result);
      request.onerror = () => reject(request.error);
    });
    if (record?.key !== key || !(record.data instanceof ArrayBuffer) || record.data.byteLength !== length * 2) return null;
    return new Uint16Array(record.data);
  } catch {
    return null;
  } finally {
    database?.close();
  }
}

/** Keeps `data` (a Uint16Array) under `key`, in place of what was kept; a failure is only logged. */
export async function storeRoom(key, data, factory = globalThis.indexedDB) {
  if (!factory) return;
  let database;
  try {
    database = await openDatabase(factory);
    await new Promise((resolve, reject) => {
      const transaction = database.transaction(STORE, 'readwrite');
      transaction.objectStore(STORE).put({ key, data: data.slice().buffer }, RECORD);
      transaction.oncomplete = resolve;
      transaction.onerror = () => reject(transaction.error);
      transaction.onabort = () => reject(transaction.error);
    });
  } catch (error) {
    console.warn('the studio room could not be kept for the next start', error);
  } finally {
    database?.close();
  }
}
