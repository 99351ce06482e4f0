export interface Item {
  name: string;
  count: number;
}

export class Inventory {
  private items = new Map<string, Item>();

  add(name: string, count = 1): Item {
    const item = { name, count: (this.items.get(name)?.count ?? 0) + count };
    this.items.set(name, item);
    return item;
  }

  async total(): Promise<number> {
    let sum = 0;
    for (const item of this.items.values()) sum += item.count;
    return sum;
  }
}

export const stock = new Inventory();
const apples = stock.add("apple", 3);
const pending = stock.total();
pending;
