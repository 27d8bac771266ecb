// Inspection projects in the shell: saving the current work, opening a project from disk (the
// model found by its stored path or beside the project, then the state restored through the
// view-state registry's "project" scope) and applying a dropped project in the browser.
import { UserFacingError } from '../base/user-facing-error.js';
import { saveOutput } from '../export/save-output.js';
import * as host from '../host/host-bridge.js';
import { isKnownExtension } from '../loading/format-registry.js';
import { localFileUrl } from '../loading/local-file-url.js';
import { activeTab } from './app-state.js';
import { showBusy } from './busy-overlay.js';
import { closeMenus } from './layout.js';
import { showToast } from './toasts.js';
import {
  DEMO_MARK, VIEW_KEYS, buildProject, encodeProject, isDemoProject, missingModelName, modelCandidates,
  parseProject, projectCadQuality, projectCounts, readProjectState,
} from './project-file.js';

export const NEEDS_MODEL_TEXT = 'Сначала откройте 3D-модель.';
export const UNBOUND_TAB_TEXT = 'Внимание: несохранённая вкладка (например, распил) не привязана к файлу на диске — сначала экспортируйте модель в STL/GLB.';
export const WEB_DROP_NEEDS_MODEL_TEXT = 'В веб-режиме сначала откройте исходную 3D-модель, затем перетащите .v3dproj для применения настроек.';
export const PROJECT_FILTER_LABEL = 'Проект инспекции Kestrune (.v3dproj)';
export const droppedFieldsText = (names) => `Проект открыт частично: повреждённые поля пропущены — ${names.join(', ')}`;
const TOP_LEVEL_STATE = ['upAxis', 'sourceUnit', 'displayUnit', 'transform', 'camera', 'clipping', 'measurements', 'annotations'];

/**
 * ctx: { state, viewer, viewState, openPath(path, options), openDemonstration(newTab),
 *        refresh(), onProjectOpened(path, meta) }
 */
export function createProjectFlow(ctx) {
  const { state, viewer, viewState } = ctx;

  /** The project object of the current work. */
  function serialize() {
    const captured = viewState.capture('project');
    const view = {};
    for (const key of VIEW_KEYS) if (captured[key] !== undefined) view[key] = captured[key];
    const values = { view };
    for (const key of TOP_LEVEL_STATE) if (captured[key] !== undefined) values[key] = captured[key];
    return buildProject({
      ...values,
      modelPath: state.currentPath ?? null,
      relativeModelName: activeTab(state)?.name ?? null,
      cadQuality: state.cadQuality,
    });
  }

  const serializeText = () => JSON.stringify(serialize(), null, 2);

  async function saveProject() {
    closeMenus();
    if (!state.modelLoaded) {
      showToast(NEEDS_MODEL_TEXT, 'err');
      return;
    }
    const tab = activeTab(state);
    if (!state.currentPath && !(tab?.name ?? '').includes(DEMO_MARK)) showToast(UNBOUND_TAB_TEXT, 'info', 4800);
    try {
      await saveOutput(`${state.currentStem || 'model'}.v3dproj`, PROJECT_FILTER_LABEL, 'v3dproj', encodeProject(serialize()), {
        notify: showToast,
      });
    } catch (error) {
      showToast(`Ошибка сохранения проекта: ${host.errorText(error)}`, 'err', 5500);
    }
  }

  /** Restores a parsed project onto the shown model; unusable fields are skipped with one warning. */
  async function apply(project) {
    const { record, dropped } = readProjectState(project);
    if (record.clipping) record.clipping = { ...viewer.getClippingState(), ...record.clipping };
    await viewState.restore(record, 'project');
    ctx.refresh();
    if (dropped.length > 0) showToast(droppedFieldsText(dropped), 'info', 5500);
  }

  async function readProjectText(path) {
    const url = new URL(localFileUrl(path));
    url.searchParams.set('v', String(Date.now()));
    const response = await fetch(url, { cache: 'no-store' });
    if (!response.ok) throw new UserFacingError(`Не удалось прочитать файл (${response.status}): ${path}`);
    return response.text();
  }

  async function findModel(path, project) {
    for (const candidate of modelCandidates(path, project, isKnownExtension)) {
      try {
        await host.getFileMeta(candidate);
        return candidate;
      } catch {
        // not there: try the next place
      }
    }
    return null;
  }

  /** Opens a project file in the host; true when its model is shown and the state applied. */
  async function openProject(path, { newTab = false, isCurrent = () => true } = {}) {
    showBusy(true, 'Открытие проекта инспекции .v3dproj…');
    const project = parseProject(await readProjectText(path));
    if (!isCurrent()) return false;
    const model = await findModel(path, project);
    if (!isCurrent()) return false;
    const quality = projectCadQuality(project);
    if (quality) {
      state.cadQuality = quality;
      ctx.refresh();
    }
    if (model) {
      if (!(await ctx.openPath(model, { cadQuality: quality ?? state.cadQuality, newTab }))) return false;
    } else if (isDemoProject(project)) {
      ctx.openDemonstration(newTab);
      showBusy(false);
    } else {
      throw new UserFacingError(`Исходная модель из проекта не найдена: ${missingModelName(project)}`);
    }
    await apply(project);
    const counts = projectCounts(project);
    showToast(`Проект инспекции загружен (${counts.measurements} зам., ${counts.annotations} мет.)`, 'ok', 4000);
    ctx.onProjectOpened?.(path);
    return true;
  }

  /** A project dropped into the browser: applied to the open model (or the demonstration). */
  async function applyDroppedProject(text) {
    const project = parseProject(text);
    if (!state.modelLoaded) {
      if (!isDemoProject(project)) throw new UserFacingError(WEB_DROP_NEEDS_MODEL_TEXT);
      ctx.openDemonstration(false);
    }
    await apply(project);
    showToast('Состояние проекта .v3dproj применено к открытой модели', 'ok', 3600);
  }

  return { serialize, serializeText, saveProject, openProject, applyDroppedProject, apply };
}
