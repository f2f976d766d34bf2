import { Component } from '@angular/core';
@Component({ selector: 'app-root', template: `<p>Morvik</p>` })
export class CompartilharAppComponent {}
