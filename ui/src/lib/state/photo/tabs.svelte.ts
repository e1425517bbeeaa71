/**
 * The photo workspace's tabs (the search tab, image tabs and preview tabs) and
 * what every preview tab shares: the colour choice and the sending state of
 * its print button. It lives for the whole run, so it survives switching main
 * tabs, locking and logging out.
 */
import { errorText, invoke } from '../../host/invoke';
import type { PrintSettings } from '../../photo/settings';
import { printSheetArgs } from '../../photo/sheet';
import { closeTab, initialTabs, SEARCH_TAB_ID, type PreviewTab, type WorkspaceTab } from '../../photo/tabs';
import type { JobView } from '../../printing/jobStatus';
import type { SheetJob } from '../../printing/recent';
import { clock, type TimerId } from '../clock';
import { PrintProgress } from '../printJobs.svelte';
import { printers } from '../printers.svelte';

export type ColorMode = 'Color' | 'Greyscale';

/** How long a preview's print button stays in its sending state. */
export const SENDING_MS = 10_000;

class Workspace {
  tabs = $state<WorkspaceTab[]>(initialTabs());
  activeTab = $state<string>(SEARCH_TAB_ID);
  colorMode = $state<ColorMode>('Color');
  sendingTab = $state<string | null>(null);
  /** Text of a preview tab's failed print, by tab id, until its next print or edit. */
  printErrors = $state<Record<string, string>>({});
  /** The job each preview tab printed last, followed while the tab is open. */
  jobs = $state<Record<string, PrintProgress>>({});
}

export const workspace = new Workspace();

let sendingTimer: TimerId | undefined;

export function activateTab(id: string): void {
  workspace.activeTab = id;
}

export function closeWorkspaceTab(id: string): void {
  const next = closeTab(workspace.tabs, workspace.activeTab, id);
  workspace.tabs = next.tabs;
  workspace.activeTab = next.activeId;
  if (workspace.sendingTab === id) workspace.sendingTab = null;
  clearPrintError(id);
  workspace.jobs[id]?.dispose();
  delete workspace.jobs[id];
}

/** What the printer says of the tab's last sheet, or null before its first. */
export function printNews(id: string): JobView | null {
  return workspace.jobs[id]?.view ?? null;
}

function fileName(path: string): string {
  return path.slice(Math.max(path.lastIndexOf('/'), path.lastIndexOf('\\')) + 1);
}

/** A new print or an edit of the preview starts without the last failure. */
export function clearPrintError(id: string): void {
  if (id in workspace.printErrors) delete workspace.printErrors[id];
}

export function setColorMode(mode: ColorMode): void {
  workspace.colorMode = mode;
}

/**
 * Sends the sheet and marks the tab as sending for ten seconds, whatever the
 * outcome: the operator must not send the same sheet twice by impatience. A
 * failure is shown on the tab, so that a sheet that never printed is not taken
 * for printed.
 */
export function printPreview(tab: PreviewTab): void {
  const printer = printers.chosen;
  if (!printer) return;
  const id = tab.id;
  clearPrintError(id);
  workspace.sendingTab = id;
  sendingTimer = clock.setTimeout(() => {
    if (workspace.sendingTab === id) workspace.sendingTab = null;
  }, SENDING_MS);
  const args = printSheetArgs(tab, $state.snapshot(tab.settings) as PrintSettings, printer, workspace.colorMode, {
    crop: tab.crop ? { ...tab.crop } : null,
    cutGuides: tab.cutGuides ?? false,
  });
  const progress = (workspace.jobs[id] ??= new PrintProgress());
  progress.clear();
  const { dataUrl: _photo, path, ...rest } = args;
  // Only a sheet of a file can be sent again: the list keeps no pictures.
  const job: SheetJob | null = path
    ? {
        kind: 'sheet',
        name: fileName(path),
        paperType: tab.settings.paperType,
        photoPreset: tab.settings.photoPreset,
        args: { ...rest, path },
      }
    : null;
  invoke('print_sheet', args).then(
    (reply) => progress.follow(reply, job),
    (e: unknown) => {
      progress.clear();
      // A tab closed meanwhile has nowhere to show it.
      if (workspace.tabs.some((t) => t.id === id)) workspace.printErrors[id] = errorText(e);
    },
  );
}

/** For tests: forget the pending sending timer. */
export function stopSendingTimer(): void {
  clock.clearTimeout(sendingTimer);
  sendingTimer = undefined;
  workspace.sendingTab = null;
}
