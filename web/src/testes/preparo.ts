// Services declare themselves with decorators; the JIT compiler lets tests build them without the app build.
import '@angular/compiler';
