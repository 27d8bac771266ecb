// Opens the models named on the command line: the first in the current tab, every further one
// in a tab of its own, the first left active; paths that name nothing or a folder are reported.

export const COMMAND_LINE_TOAST_MS = 6000;
export const missingPathText = (path) => `Файл не найден: ${path}`;
export const folderPathText = (path) => `Это папка, а не файл модели: ${path}`;

/**
 * startup: the first model path or null; extras: { files, missing, folders } of the host;
 * ctx: { openPath(path, options), activeTabId(), activateTab(id), notify(text) }.
 */
export async function openCommandLineModels(startup, extras, ctx) {
  for (const path of extras.missing ?? []) ctx.notify(missingPathText(path));
  for (const path of extras.folders ?? []) ctx.notify(folderPathText(path));
  if (!startup) return;
  await ctx.openPath(startup);
  const first = ctx.activeTabId();
  const more = extras.files ?? [];
  for (const path of more) await ctx.openPath(path, { newTab: true });
  if (first !== null && more.length > 0 && ctx.activeTabId() !== first) ctx.activateTab(first);
}
