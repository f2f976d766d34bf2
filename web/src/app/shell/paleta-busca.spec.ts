import { describe, expect, it } from 'vitest';
import { filtrarComandos, linhasDaPaleta, PaletteCommand } from './paleta-busca';

const comandos: PaletteCommand[] = [
  { id: 'split-row', label: 'Dividir painel ao lado', group: 'Painel', keywords: 'split terminal novo' },
  { id: 'close', label: 'Fechar painel', group: 'Painel', keywords: 'encerrar kill' },
  { id: 'close-project', label: 'Fechar projeto', group: 'Projetos' },
  { id: 'preferences', label: 'Preferências…', group: 'App', keywords: 'configurações ajustes' },
  { id: 'solto', label: 'Sem grupo' },
  { id: 'ajuda', label: 'Atalhos e estados', group: 'Ajuda' },
];

describe('filtrarComandos', () => {
  it.each([
    ['fec pai', ['close']],
    ['fechar', ['close', 'close-project']],
    ['FECHAR   PROJ', ['close-project']],
    ['preferencias', ['preferences']],
    ['configuracoes', ['preferences']],
    ['kill', ['close']],
    ['   ', comandos.map((c) => c.id)],
    ['nada disso', []],
  ])('%j → %j', (consulta, ids) => {
    expect(filtrarComandos(comandos, consulta).map((c) => c.id)).toEqual(ids);
  });
});

describe('linhasDaPaleta', () => {
  it('puts a heading where the group changes and none for an empty group', () => {
    const linhas = linhasDaPaleta(comandos).map((l) => (l.tipo === 'grupo' ? `# ${l.texto}` : `${l.indice}:${l.comando.id}`));
    expect(linhas).toEqual([
      '# Painel', '0:split-row', '1:close', '# Projetos', '2:close-project', '# App', '3:preferences', '4:solto', '# Ajuda', '5:ajuda',
    ]);
  });
});
