// Stand-in for the interface until its build is part of the program: a frame
// with a drag strip and window buttons, proving the bridge answers.
const { invoke } = window.__MORVIK__;
const root = document.querySelector('app-root');
root.innerHTML = `
  <div class="barra" id="arrasto">
    <span>Morvik</span>
    <button data-acao="window:minimize" title="Minimizar">&#8211;</button>
    <button data-acao="window:toggle_maximize" title="Maximizar">&#9633;</button>
    <button data-acao="window:close" title="Fechar">&#10005;</button>
  </div>
  <main><p id="estado">Morvik</p></main>`;

window.__morvikEvento = (nome, payload) => console.debug('evento', nome, payload);

root.addEventListener('mousedown', (event) => {
  const acao = event.target.closest('button')?.dataset.acao;
  if (acao) return void invoke(acao).catch(() => {});
  if (event.button !== 0 || !event.target.closest('#arrasto')) return;
  const chamada = event.detail === 2 ? 'window:internal_toggle_maximize' : 'window:start_dragging';
  invoke(chamada).catch(() => {});
});

invoke('plataforma').then(
  (plataforma) => { document.getElementById('estado').textContent = `Morvik · ${plataforma}`; },
  (erro) => { document.getElementById('estado').textContent = erro; });
