import { Component } from '@angular/core';
@Component({ selector: 'app-root', template: `<p class="text-ink-2">Morvik</p>` })
export class AppComponent {}
