import { ChangeDetectionStrategy, Component, input } from '@angular/core';

/** The mark of each coding agent; an unknown kind shows its first letter. */
@Component({
  selector: 'zd-icone-cli',
  changeDetection: ChangeDetectionStrategy.OnPush,
  host: { class: 'inline-flex shrink-0', 'aria-hidden': 'true' },
  template: `
    @switch (provedor()) {
      @case ('claude') {
        <svg width="13" height="13" viewBox="0 0 16 16" fill="none" stroke="currentColor" stroke-width="1.8" stroke-linecap="round">
          <path d="M8 1.5v4M8 10.5v4M1.5 8h4M10.5 8h4M3.4 3.4l2.8 2.8M9.8 9.8l2.8 2.8M12.6 3.4l-2.8 2.8M6.2 9.8l-2.8 2.8" />
        </svg>
      }
      @case ('codex') {
        <svg width="13" height="13" viewBox="0 0 16 16" fill="none" stroke="currentColor" stroke-width="1.5" stroke-linejoin="round">
          <path d="M8 1.5l5.6 3.25v6.5L8 14.5l-5.6-3.25v-6.5z" />
          <path d="M5.5 6.5L7.5 8l-2 1.5M8.5 10h2" stroke-linecap="round" />
        </svg>
      }
      @case ('antigravity') {
        <svg width="13" height="13" viewBox="0 0 16 16" fill="none" stroke="currentColor" stroke-width="1.6"
             stroke-linecap="round" stroke-linejoin="round">
          <path d="M2 14L8 2l6 12" /><path d="M5 9.5c2-1.2 4-1.2 6 0" />
        </svg>
      }
      @case ('opencode') {
        <svg width="13" height="13" viewBox="0 0 16 16" fill="none" stroke="currentColor" stroke-width="1.6" stroke-linejoin="round">
          <rect x="2.5" y="1.5" width="11" height="13" rx="1.5" /><rect x="5.5" y="5" width="5" height="6" />
        </svg>
      }
      @default { <span class="text-xs font-semibold leading-none">{{ provedor().charAt(0).toUpperCase() }}</span> }
    }
  `,
})
export class IconeCliComponent {
  readonly provedor = input.required<string>();
}
