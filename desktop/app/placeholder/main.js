// Stand-in for the interface until its build is part of the program: a frame
// with a drag region and window buttons, proving the bridge answers.
const root = document.querySelector('app-root');
root.innerHTML = `
  <div class="barra" data-morvik-drag-region>
    <span data-morvik-drag-region>Morvik</span>
    <button data-acao="minimizar" title="Minimizar">&#8211;</button>
    <button data-acao="maximizar" title="Maximizar">&#9633;</button>
    <button data-acao="fechar" title="Fechar">&#10005;</button>
  </div>
  <main><p id="estado">Morvik</p></main>`;

const janela = window.__MORVIK__.window;
const acoes = { minimizar: janela.minimize, maximizar: janela.toggleMaximize, fechar: janela.close };
root.addEventListener('click', (event) => {
  const acao = event.target.closest('button')?.dataset.acao;
  if (acao) acoes[acao]().catch(() => {});
});

window.__MORVIK__.invoke('plataforma').then(
  (plataforma) => { document.getElementById('estado').textContent = `Morvik · ${plataforma}`; },
  (erro) => { document.getElementById('estado').textContent = String(erro); });
